/*
 * Wraps one storage record in an object whose properties QML can read. The getters return fields
 * of the record copied at construction, so the object stays valid whatever happens to the list the
 * record came from.
 */
#pragma once

#include "files/abstractuistoragesinfosmanager.h"

#include <QObject>

// A read-only copy of one storage record for QML.
class AbstractUiStorageInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(QString path READ path CONSTANT)
    Q_PROPERTY(QString unrestrictedPath READ unrestrictedPath CONSTANT)
    Q_PROPERTY(bool isUnrestrictedPathAppSpecific READ isUnrestrictedPathAppSpecific CONSTANT)
    Q_PROPERTY(bool isPrimary READ isPrimary CONSTANT)
    Q_PROPERTY(bool isRemovable READ isRemovable CONSTANT)

public:
    explicit AbstractUiStorageInfo(const AbstractUiStoragesInfosManager::Info& info, QObject* parent = nullptr);
    ~AbstractUiStorageInfo() override;

    QString label() const { return m_info.label; }
    QString path() const { return m_info.path; }
    QString unrestrictedPath() const { return m_info.unrestrictedPath; }
    bool isUnrestrictedPathAppSpecific() const { return m_info.isUnrestrictedPathAppSpecific; }
    bool isPrimary() const { return m_info.isPrimary; }
    bool isRemovable() const { return m_info.isRemovable; }

private:
    // Const because the properties are declared CONSTANT: QML gets no change signal, so a changed
    // storage needs a new object.
    const AbstractUiStoragesInfosManager::Info m_info;
};
