#pragma once

class AbstractSqlDatabaseManager;
class QSqlError;

// Shortens the busy wait of the current thread's connection for a scope, and
// gives the earlier one back at its end: a caller that can try again later
// meets another connection's lock without its thread waiting seconds.
class SqlBusyTimeoutScope
{
public:
    // A thread that must keep answering waits no longer than this on a lock.
    static constexpr int ShortTimeoutMs = 50;

    SqlBusyTimeoutScope(AbstractSqlDatabaseManager* db, int timeoutMs = ShortTimeoutMs);
    ~SqlBusyTimeoutScope();
    SqlBusyTimeoutScope(const SqlBusyTimeoutScope&) = delete;
    SqlBusyTimeoutScope& operator=(const SqlBusyTimeoutScope&) = delete;

    // true for an error of a statement that met another connection's lock.
    static bool isBusy(const QSqlError& error);

private:
    static int currentTimeout(AbstractSqlDatabaseManager* db);
    static void setTimeout(AbstractSqlDatabaseManager* db, int timeoutMs);

    AbstractSqlDatabaseManager* m_db;
    int m_previousMs = -1;
};
