#include "qt/db/downloads/abstractdownloadspreviewsinfossqltable.h"

#include "qt/db/abstractsqldatabasemanager.h"

#include <QSqlError>
#include <QSqlQuery>

AbstractDownloadsPreviewsInfosSqlTable::AbstractDownloadsPreviewsInfosSqlTable(
    QSharedPointer<AbstractSqlDatabaseManager> database)
    : SqlEasyTableManager<AbstractDownloadsPreviewsInfosSqlTable>(std::move(database))
{
}

QString AbstractDownloadsPreviewsInfosSqlTable::sqlTableName()
{
    return QStringLiteral("downloadsPreviews");
}

SqlTableManager::Columns AbstractDownloadsPreviewsInfosSqlTable::sqlTableColumns()
{
    return {{QStringLiteral("id"), QStringLiteral("INTEGER"), true},
            {QStringLiteral("smallPreviewId"), QStringLiteral("INTEGER"), false},
            {QStringLiteral("largePreviewId"), QStringLiteral("INTEGER"), false},
            {QStringLiteral("flags"), QStringLiteral("INTEGER"), false}};
}

QHash<qint64, AbstractDownloadPreviewsInfo> AbstractDownloadsPreviewsInfosSqlTable::readAll()
{
    QHash<qint64, AbstractDownloadPreviewsInfo> infos;
    auto result = select(QStringLiteral("*"));
    if (!result.ok) {
        logTableError(OMX_SOURCE, result.query.lastError());
        return infos;
    }
    const int id = result.record.indexOf(QStringLiteral("id"));
    const int small = result.record.indexOf(QStringLiteral("smallPreviewId"));
    const int large = result.record.indexOf(QStringLiteral("largePreviewId"));
    const int flags = result.record.indexOf(QStringLiteral("flags"));
    while (result.query.next()) {
        const QSqlQuery& q = result.query;
        infos.insert(q.value(id).toLongLong(),
                     {q.value(small).toLongLong(), q.value(large).toLongLong(), q.value(flags).toInt()});
    }
    return infos;
}

bool AbstractDownloadsPreviewsInfosSqlTable::save(qint64 id, const AbstractDownloadPreviewsInfo& info)
{
    return replaceRecord({{QStringLiteral("id"), id},
                          {QStringLiteral("smallPreviewId"), info.smallPreviewId},
                          {QStringLiteral("largePreviewId"), info.largePreviewId},
                          {QStringLiteral("flags"), info.flags}});
}

bool AbstractDownloadsPreviewsInfosSqlTable::save(const QList<std::pair<qint64, AbstractDownloadPreviewsInfo>>& rows)
{
    return replaceIntegerRows({QStringLiteral("id"), QStringLiteral("smallPreviewId"),
                               QStringLiteral("largePreviewId"), QStringLiteral("flags")},
                              rows.size(), [&rows](qint64* values, qsizetype i) {
                                  const auto& [id, info] = rows.at(i);
                                  values[0] = id;
                                  values[1] = info.smallPreviewId;
                                  values[2] = info.largePreviewId;
                                  values[3] = info.flags;
                              });
}

bool AbstractDownloadsPreviewsInfosSqlTable::remove(qint64 id)
{
    return removeRecords({{QStringLiteral("id"), id}});
}
