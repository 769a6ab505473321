/*
 * Stores the download defaults of each tag: its extensions as one comma-joined text and its folder
 * as a path. save() and readAll() mirror each other, so a change to the stored form in one needs
 * the same change in the other. The folder passes through the paths mapper to its portable form
 * when written and back when read; without a mapper it is stored and returned unchanged.
 */
#include "qt/db/downloads/abstractdownloadstagsdetailssqltable.h"

#include "qt/db/downloads/sqlvalueconversion.h"
#include "qt/misc/portablepathsmapper.h"

AbstractDownloadsTagsDetailsSqlTable::AbstractDownloadsTagsDetailsSqlTable(
    QSharedPointer<AbstractSqlDatabaseManager> database, QSharedPointer<const PortablePathsMapper> mapper)
    : SqlEasyTableManager<AbstractDownloadsTagsDetailsSqlTable>(std::move(database)), m_mapper(std::move(mapper))
{
}

QString AbstractDownloadsTagsDetailsSqlTable::sqlTableName()
{
    return QStringLiteral("downloadsTagsDetails");
}

SqlTableManager::Columns AbstractDownloadsTagsDetailsSqlTable::sqlTableColumns()
{
    return {{QStringLiteral("tagId"), QStringLiteral("INTEGER"), true},
            {QStringLiteral("defaultExtensions"), QStringLiteral("TEXT"), false},
            {QStringLiteral("defaultDownloadFolder"), QStringLiteral("TEXT"), false}};
}

QHash<int, DownloadsTagDetails> AbstractDownloadsTagsDetailsSqlTable::readAll()
{
    QHash<int, DownloadsTagDetails> details;
    auto result = select(QStringLiteral("*"));
    // A failed select is only logged and gives an empty hash, which the caller cannot tell from an
    // empty table.
    if (!result.ok) {
        logTableError(OMX_SOURCE, result.query.lastError());
        return details;
    }
    const int tagId = result.record.indexOf(QStringLiteral("tagId"));
    const int extensions = result.record.indexOf(QStringLiteral("defaultExtensions"));
    const int folder = result.record.indexOf(QStringLiteral("defaultDownloadFolder"));
    while (result.query.next()) {
        const QSqlQuery& q = result.query;
        int id = 0;
        // A row whose tagId does not convert is skipped alone; the rows after it are still read.
        if (!SqlValueConversion::toInt32(q.value(tagId), &id))
            continue;
        DownloadsTagDetails d;
        // Skipping empty parts makes an empty text an empty list instead of a list with one empty
        // extension: "zip,,rar" gives zip and rar.
        d.defaultExtensions = q.value(extensions).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
        d.defaultDownloadFolder = q.value(folder).toString();
        if (m_mapper)
            d.defaultDownloadFolder = m_mapper->mapFromPortable(d.defaultDownloadFolder);
        details.insert(id, d);
    }
    return details;
}

bool AbstractDownloadsTagsDetailsSqlTable::save(int tagId, const DownloadsTagDetails& details)
{
    const QString folder =
        m_mapper ? m_mapper->mapToPortable(details.defaultDownloadFolder) : details.defaultDownloadFolder;
    return replaceRecord({{QStringLiteral("tagId"), tagId},
                          {QStringLiteral("defaultExtensions"), details.defaultExtensions.join(QLatin1Char(','))},
                          {QStringLiteral("defaultDownloadFolder"), folder}});
}

bool AbstractDownloadsTagsDetailsSqlTable::remove(int tagId)
{
    return removeRecords({{QStringLiteral("tagId"), tagId}});
}
