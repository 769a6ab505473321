#pragma once

#include "notifications/appnotificationevent.h"
#include "qt/db/sqleasytablemanager.h"

#include <QHash>
#include <QUrl>

class PortablePathsMapper;

// The table "soundNotifications": the sound of each notification event. An
// old column "soundFile" (a local path) is read, never written.
class SoundNotificationsSqlTable : public SqlEasyTableManager<SoundNotificationsSqlTable>
{
public:
    // The mapper may be null (no portable folder).
    SoundNotificationsSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database,
                               QSharedPointer<PortablePathsMapper> pathsMapper);

    static QString sqlTableName();
    static Columns sqlTableColumns();

    // Rows of unknown events are skipped.
    QHash<AppNotificationEvent::Event, QUrl> readAll();
    bool writeSource(AppNotificationEvent::Event e, const QUrl& url);

private:
    QSharedPointer<PortablePathsMapper> m_pathsMapper;
};
