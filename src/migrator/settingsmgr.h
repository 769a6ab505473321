#pragma once

#include <QHash>
#include <QObject>
#include <QReadWriteLock>
#include <QSharedPointer>
#include <QVariant>

#include "vlt5settings.h"

class SettingsProvider;

// A read-only snapshot of the previous version's settings: its built-in
// defaults overlaid with the stored rows, kept as the driver returned them.
class SettingsMgr : public QObject
{
    Q_OBJECT
public:
    explicit SettingsMgr(const QSharedPointer<SettingsProvider>& provider, QObject* parent = nullptr);

    // Invalid when the snapshot has no entry.
    QVariant value(Settings::Setting setting) const;
    // What the print option shows for a name: the three proxy passwords give
    // empty text, a name that is no setting the value filed under Unknown.
    QString textByName(const QByteArray& name) const;

    static QHash<Settings::Setting, QVariant> defaults();

signals:
    void settingChanged(Settings::Setting setting);

private:
    QSharedPointer<SettingsProvider> m_provider;
    mutable QReadWriteLock m_lock;
    QHash<Settings::Setting, QVariant> m_values;
};
