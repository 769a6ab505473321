/*
 * Keeps one row of update progress per module in the database, with a copy in a hash. The
 * constructor reads the whole table once; from then on lookups are answered from the hash alone,
 * while a change is written to the database first and reaches the hash only when that write
 * succeeds.
 */
#include "qt/db/update/qtappupdatesmanagerssqltable.h"

QtAppUpdatesManagersSqlTable::QtAppUpdatesManagersSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database)
    : SqlEasyTableManager<QtAppUpdatesManagersSqlTable>(std::move(database))
{
    auto result = select(QStringLiteral("*"));
    // After a failed read the object stays usable with an empty hash: state() returns false for a
    // module until setState() has stored it.
    if (!result.ok) {
        logTableError(OMX_SOURCE, result.query.lastError());
        return;
    }
    const QSqlRecord& r = result.record;
    // Positions are looked up by name once, before the loop, so the order of the columns in the
    // table does not matter.
    const int name = r.indexOf(QStringLiteral("ModuleName"));
    const int version = r.indexOf(QStringLiteral("CurrentVersion"));
    const int stage = r.indexOf(QStringLiteral("Stage"));
    const int state = r.indexOf(QStringLiteral("State"));
    const int initiator = r.indexOf(QStringLiteral("Initiator"));
    const int initiatorId = r.indexOf(QStringLiteral("InitiatorId"));
    const int info = r.indexOf(QStringLiteral("Info"));
    const int file = r.indexOf(QStringLiteral("File"));
    while (result.query.next()) {
        const QSqlQuery& q = result.query;
        QtAppUpdateManagerPersistState s;
        s.currentVersion = q.value(version).toString();
        s.stage = q.value(stage).toInt();
        s.state = q.value(state).toInt();
        s.initiator = q.value(initiator).toInt();
        s.initiatorId = q.value(initiatorId).toInt();
        s.info = q.value(info).toString();
        s.file = q.value(file).toString();
        m_cache.insert(q.value(name).toString(), s);
    }
}

QString QtAppUpdatesManagersSqlTable::sqlTableName()
{
    return QStringLiteral("UpdatesManagers");
}

SqlTableManager::Columns QtAppUpdatesManagersSqlTable::sqlTableColumns()
{
    // The constructor and setState() find the columns by these same strings, so a renamed column
    // has to change in all three places.
    return {{QStringLiteral("ModuleName"), QStringLiteral("TEXT"), true},
            {QStringLiteral("CurrentVersion"), QStringLiteral("TEXT"), false},
            {QStringLiteral("Stage"), QStringLiteral("INTEGER"), false},
            {QStringLiteral("State"), QStringLiteral("INTEGER"), false},
            {QStringLiteral("Initiator"), QStringLiteral("INTEGER"), false},
            {QStringLiteral("InitiatorId"), QStringLiteral("INTEGER"), false},
            {QStringLiteral("Info"), QStringLiteral("TEXT"), false},
            {QStringLiteral("File"), QStringLiteral("TEXT"), false}};
}

bool QtAppUpdatesManagersSqlTable::state(const QString& moduleName, QtAppUpdateManagerPersistState& out) const
{
    // Asks the hash only, so a row that other code changes in the database after loading is not
    // seen here.
    auto it = m_cache.constFind(moduleName);
    if (it == m_cache.constEnd())
        return false;
    out = it.value();
    return true;
}

bool QtAppUpdatesManagersSqlTable::setState(const QString& moduleName, const QtAppUpdateManagerPersistState& state)
{
    // The record carries all eight columns, so the caller has to pass a complete state: a field
    // left at its default is written as such.
    const bool ok = replaceRecord({{QStringLiteral("ModuleName"), moduleName},
                                   {QStringLiteral("CurrentVersion"), state.currentVersion},
                                   {QStringLiteral("Stage"), state.stage},
                                   {QStringLiteral("State"), state.state},
                                   {QStringLiteral("Initiator"), state.initiator},
                                   {QStringLiteral("InitiatorId"), state.initiatorId},
                                   {QStringLiteral("Info"), state.info},
                                   {QStringLiteral("File"), state.file}});
    // When the write fails the hash keeps the earlier entry, and state() goes on returning that
    // one.
    if (ok)
        m_cache.insert(moduleName, state);
    return ok;
}
