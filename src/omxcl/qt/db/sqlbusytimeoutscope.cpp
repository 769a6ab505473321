#include "qt/db/sqlbusytimeoutscope.h"

#include <QSqlError>
#include "qt/db/abstractsqldatabasemanager.h"

namespace {

// SQLite's primary result codes, also under an extended code.
constexpr int SqliteBusy = 5;
constexpr int SqliteLocked = 6;

} // namespace

SqlBusyTimeoutScope::SqlBusyTimeoutScope(AbstractSqlDatabaseManager* db, int timeoutMs) : m_db(db)
{
    m_previousMs = currentTimeout(m_db);
    // A connection already set to wait less keeps its own.
    if (m_previousMs > timeoutMs)
        setTimeout(m_db, timeoutMs);
    else
        m_previousMs = -1;
}

SqlBusyTimeoutScope::~SqlBusyTimeoutScope()
{
    if (m_previousMs >= 0)
        setTimeout(m_db, m_previousMs);
}

bool SqlBusyTimeoutScope::isBusy(const QSqlError& error)
{
    if (error.type() == QSqlError::NoError)
        return false;
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric) & 0xff;
    if (numeric && (code == SqliteBusy || code == SqliteLocked))
        return true;
    // A failed commit carries SQLite's text only.
    return error.databaseText().contains(QLatin1String("is locked"));
}

int SqlBusyTimeoutScope::currentTimeout(AbstractSqlDatabaseManager* db)
{
    if (!db)
        return -1;
    auto [query, ok] = db->createQuery(QStringLiteral("PRAGMA busy_timeout"));
    if (!ok || !query.exec() || !query.next())
        return -1;
    return query.value(0).toInt();
}

void SqlBusyTimeoutScope::setTimeout(AbstractSqlDatabaseManager* db, int timeoutMs)
{
    // PRAGMA takes no bound value; the number is ours.
    auto [query, ok] = db->createQuery(QStringLiteral("PRAGMA busy_timeout=%1").arg(timeoutMs));
    if (ok)
        query.exec();
}
