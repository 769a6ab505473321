/*
 * Maps module uids to byte arrays in a two-column table, using the select and replace helpers of
 * its base class. Reading returns a hash and can report skipped rows through an optional flag;
 * writing replaces one row. The column names in the declaration, the reader and the writer must
 * stay the same.
 */
#include "qt/db/downloads/abstractdownloadsmodulesstatessqltable.h"

AbstractDownloadsModulesStatesSqlTable::AbstractDownloadsModulesStatesSqlTable(
    QSharedPointer<AbstractSqlDatabaseManager> database)
    : SqlEasyTableManager<AbstractDownloadsModulesStatesSqlTable>(std::move(database))
{
}

QString AbstractDownloadsModulesStatesSqlTable::sqlTableName()
{
    return QStringLiteral("downloadsModules");
}

SqlTableManager::Columns AbstractDownloadsModulesStatesSqlTable::sqlTableColumns()
{
    return {{QStringLiteral("moduleUid"), QStringLiteral("TEXT"), true},
            {QStringLiteral("state"), QStringLiteral("BLOB"), false}};
}

QHash<QString, QByteArray> AbstractDownloadsModulesStatesSqlTable::readAll(bool* allRowsValid)
{
    if (allRowsValid)
        *allRowsValid = true;
    QHash<QString, QByteArray> states;
    auto result = select(QStringLiteral("*"));
    if (!result.ok) {
        // The flag speaks only of rows that were read: after a failed select it is still true and
        // the hash is empty.
        logTableError(OMX_SOURCE, result.query.lastError());
        return states;
    }
    const int uid = result.record.indexOf(QStringLiteral("moduleUid"));
    const int state = result.record.indexOf(QStringLiteral("state"));
    while (result.query.next()) {
        const QString u = result.query.value(uid).toString();
        // A NULL uid also ends up here, since its string form is empty.
        if (u.isEmpty()) {
            if (allRowsValid)
                *allRowsValid = false;
            continue;
        }
        states.insert(u, result.query.value(state).toByteArray());
    }
    return states;
}

bool AbstractDownloadsModulesStatesSqlTable::save(const QString& uid, const QByteArray& state)
{
    return replaceRecord({{QStringLiteral("moduleUid"), uid}, {QStringLiteral("state"), state}});
}
