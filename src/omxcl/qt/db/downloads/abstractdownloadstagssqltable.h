#pragma once

#include <QHash>
#include <QList>
#include "qt/db/sqleasytablemanager.h"

// The table "downloadsTags": the ids of the user tags each download carries.
class AbstractDownloadsTagsSqlTable : public SqlEasyTableManager<AbstractDownloadsTagsSqlTable>
{
public:
    explicit AbstractDownloadsTagsSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database);

    static QString sqlTableName();
    static Columns sqlTableColumns();

    // Rows whose list holds no valid id are left out.
    QHash<qint64, QList<int>> readAll();
    // Positive ids only, ascending, without repeats.
    static QList<int> parseTagsIds(const QString& text);
    bool save(qint64 downloadId, const QList<int>& tagsIds);
    bool remove(qint64 downloadId);
};
