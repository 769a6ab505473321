#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>

#include "qt/misc/associations/associationinfo.h"

// The associations the program can take for itself: its own URL protocol
// "vlt", magnet links and .torrent files. Keeps whether each is ours, as the
// desktop files and mimeapps.list say after every change; a portable copy
// takes back at its end what it holds. Lives in the "Misc tasks thread";
// the queries are safe from any thread.
class AppAssociationsManager : public QObject
{
    Q_OBJECT
public:
    struct AssociationRecord
    {
        AssociationInfo association;
        AssociationAppInfo app;
    };

    explicit AppAssociationsManager(bool portable, QObject* parent = nullptr);
    ~AppAssociationsManager() override;

    bool isAssociationEnabled(const QString& associationId) const;
    bool hasAssociation(const QString& associationId) const;

signals:
    void changed();

public slots:
    void enableAssociation(QString associationId, bool enable);
    void refresh();

private:
    void initializeRecords();
    // The work itself, in the calling thread; true when a state changed.
    bool applyAssociation(const QString& associationId, bool enable);
    bool storeState(const QString& associationId, bool enabled);

    bool m_portable = false;
    QHash<QString, AssociationRecord> m_records;
    mutable QMutex m_mutex;
    QHash<QString, bool> m_enabled;
};
