/*
 * Stores for each module when updates were last checked for, with separate times for success and
 * failure, and a set of flags. The constructor loads the rows into a hash that answers the
 * lookups; a change goes to the database first. Times cross that border as milliseconds since the
 * epoch, through two small converters that must agree on the unit.
 */
#include "qt/db/update/qtappupdatessqltable.h"

namespace {

// No mark for an unset time: it is stored as the count its conversion gives
// and, like every stored count, reads back as a valid time.
QVariant timeToColumn(const QDateTime& time)
{
    // For example, one second past the start of 1970 in UTC is stored as 1000.
    return QVariant(time.toMSecsSinceEpoch());
}

// Only the instant is stored, so a time comes back in local time whatever zone it was set in.
QDateTime timeFromColumn(const QVariant& value)
{
    // A value that is no number (NULL among them) reads as 0.
    return QDateTime::fromMSecsSinceEpoch(value.toLongLong());
}

} // namespace

QtAppUpdatesSqlTable::QtAppUpdatesSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database)
    : SqlEasyTableManager<QtAppUpdatesSqlTable>(std::move(database))
{
    auto result = select(QStringLiteral("*"));
    // Without a readable table the hash stays empty, and state() hands out default values until
    // setState() succeeds for a module.
    if (!result.ok) {
        logTableError(OMX_SOURCE, result.query.lastError());
        return;
    }
    const QSqlRecord& r = result.record;
    const int name = r.indexOf(QStringLiteral("ModuleName"));
    const int check = r.indexOf(QStringLiteral("LastCheckTime"));
    const int succ = r.indexOf(QStringLiteral("LastSuccCheckTime"));
    const int failed = r.indexOf(QStringLiteral("LastFailedCheckTime"));
    const int flags = r.indexOf(QStringLiteral("Flags"));
    while (result.query.next()) {
        const QSqlQuery& q = result.query;
        QtAppUpdatePersistState s;
        s.lastCheckTime = timeFromColumn(q.value(check));
        s.lastSuccCheckTime = timeFromColumn(q.value(succ));
        s.lastFailedCheckTime = timeFromColumn(q.value(failed));
        s.flags = q.value(flags).toUInt();
        m_cache.insert(q.value(name).toString(), s);
    }
}

QString QtAppUpdatesSqlTable::sqlTableName()
{
    return QStringLiteral("Updates");
}

SqlTableManager::Columns QtAppUpdatesSqlTable::sqlTableColumns()
{
    return {{QStringLiteral("ModuleName"), QStringLiteral("TEXT"), true},
            {QStringLiteral("LastCheckTime"), QStringLiteral("INTEGER"), false},
            {QStringLiteral("LastSuccCheckTime"), QStringLiteral("INTEGER"), false},
            {QStringLiteral("LastFailedCheckTime"), QStringLiteral("INTEGER"), false},
            {QStringLiteral("Flags"), QStringLiteral("INTEGER"), false}};
}

QtAppUpdatePersistState QtAppUpdatesSqlTable::state(const QString& moduleName) const
{
    // An unknown module gets a default-constructed state, so the caller cannot tell that nothing
    // was stored; the table of update managers reports that case with false instead.
    return m_cache.value(moduleName);
}

bool QtAppUpdatesSqlTable::setState(const QString& moduleName, const QtAppUpdatePersistState& state)
{
    // The three times and the flags are written together, so a caller that wants to change one of
    // them has to start from the state it read.
    const bool ok = replaceRecord({{QStringLiteral("ModuleName"), moduleName},
                                   {QStringLiteral("LastCheckTime"), timeToColumn(state.lastCheckTime)},
                                   {QStringLiteral("LastSuccCheckTime"), timeToColumn(state.lastSuccCheckTime)},
                                   {QStringLiteral("LastFailedCheckTime"), timeToColumn(state.lastFailedCheckTime)},
                                   {QStringLiteral("Flags"), state.flags}});
    // A failed write leaves the hash alone, so readers keep getting the entry from before.
    if (ok)
        m_cache.insert(moduleName, state);
    return ok;
}
