/*
 * Stores pairs of category and code in a two-column table and reads them back as a set. Both
 * columns are marked true in the column list, so a row is its own key and holds nothing else.
 * Saving and removing name both values, so one code of a category can go while its others stay.
 * Reading filters what the writing side does not check.
 */
#include "qt/db/downloads/downloadserrorsallowedtoautoretrysqltable.h"

DownloadsErrorsAllowedToAutoRetrySqlTable::DownloadsErrorsAllowedToAutoRetrySqlTable(
    QSharedPointer<AbstractSqlDatabaseManager> database)
    : SqlEasyTableManager<DownloadsErrorsAllowedToAutoRetrySqlTable>(std::move(database))
{
}

QString DownloadsErrorsAllowedToAutoRetrySqlTable::sqlTableName()
{
    return QStringLiteral("downloadsErrorsAllowedToAutoRetry");
}

SqlTableManager::Columns DownloadsErrorsAllowedToAutoRetrySqlTable::sqlTableColumns()
{
    return {{QStringLiteral("category"), QStringLiteral("TEXT"), true},
            {QStringLiteral("code"), QStringLiteral("INTEGER"), true}};
}

QSet<DownloadErrorAllowedToAutoRetry> DownloadsErrorsAllowedToAutoRetrySqlTable::readAll()
{
    QSet<DownloadErrorAllowedToAutoRetry> errors;
    auto result = select(QStringLiteral("*"));
    // A failed select is logged and gives an empty set, which a caller cannot tell from an empty
    // table.
    if (!result.ok) {
        logTableError(OMX_SOURCE, result.query.lastError());
        return errors;
    }
    const int category = result.record.indexOf(QStringLiteral("category"));
    const int code = result.record.indexOf(QStringLiteral("code"));
    while (result.query.next()) {
        const DownloadErrorAllowedToAutoRetry e{result.query.value(category).toString(),
                                                result.query.value(code).toInt()};
        // The check is made on the built value, so a row that fails it is passed over without a
        // log line.
        if (e.isValid())
            errors.insert(e);
    }
    return errors;
}

bool DownloadsErrorsAllowedToAutoRetrySqlTable::save(const DownloadErrorAllowedToAutoRetry& error)
{
    return replaceRecord({{QStringLiteral("category"), error.category}, {QStringLiteral("code"), error.code}});
}

bool DownloadsErrorsAllowedToAutoRetrySqlTable::remove(const DownloadErrorAllowedToAutoRetry& error)
{
    return removeRecords({{QStringLiteral("category"), error.category}, {QStringLiteral("code"), error.code}});
}
