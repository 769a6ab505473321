/*
 * Stores tags as rows of id, name and color and reads them into a hash. While reading it also
 * finds the greatest id, from which a caller can number new tags, and can report whether a row was
 * left out. Saving writes the three columns together, so a changed tag replaces its whole row.
 */
#include "qt/db/downloads/qttagssqltable.h"

#include "qt/db/downloads/sqlvalueconversion.h"

QtTagsSqlTable::QtTagsSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database)
    : SqlEasyTableManager<QtTagsSqlTable>(std::move(database))
{
}

QString QtTagsSqlTable::sqlTableName()
{
    return QStringLiteral("tags");
}

SqlTableManager::Columns QtTagsSqlTable::sqlTableColumns()
{
    return {{QStringLiteral("id"), QStringLiteral("INTEGER"), true},
            {QStringLiteral("name"), QStringLiteral("TEXT"), false},
            {QStringLiteral("color"), QStringLiteral("TEXT"), false}};
}

QHash<int, QtTagInfo> QtTagsSqlTable::readAll(int* greatestId, bool* allRowsValid)
{
    // Both out values are set before the select, so they are defined even when it fails; either
    // pointer may be null.
    if (greatestId)
        *greatestId = -1;
    if (allRowsValid)
        *allRowsValid = true;
    QHash<int, QtTagInfo> tags;
    auto result = select(QStringLiteral("*"));
    if (!result.ok) {
        logTableError(OMX_SOURCE, result.query.lastError());
        return tags;
    }
    const int idColumn = result.record.indexOf(QStringLiteral("id"));
    const int name = result.record.indexOf(QStringLiteral("name"));
    const int color = result.record.indexOf(QStringLiteral("color"));
    while (result.query.next()) {
        const QSqlQuery& q = result.query;
        int id = 0;
        // A row whose id does not fit is skipped before the comparison below, so it never affects
        // the greatest id.
        if (!SqlValueConversion::toInt32(q.value(idColumn), &id)) {
            if (allRowsValid)
                *allRowsValid = false;
            continue;
        }
        tags.insert(id, {q.value(name).toString(), q.value(color).toString()});
        // Rows may come in whatever order: ids 3, 7 and 5 leave 7. Ids below 0 are kept in the
        // hash but do not change the -1.
        if (greatestId && id > *greatestId)
            *greatestId = id;
    }
    return tags;
}

bool QtTagsSqlTable::save(int id, const QtTagInfo& info)
{
    return replaceRecord(
        {{QStringLiteral("id"), id}, {QStringLiteral("name"), info.name}, {QStringLiteral("color"), info.color}});
}

bool QtTagsSqlTable::remove(int id)
{
    return removeRecords({{QStringLiteral("id"), id}});
}
