/*
 * Opens, counts and closes one named SQLite connection and hands out queries on it. The
 * constructor makes the first counted open and the destructor a matching close.
 */
#include "singlethreadeddbprovider.h"

#include <QSqlDriver>

SingleThreadedDBProvider::SingleThreadedDBProvider(const QString& databaseFilePath, const QString& connectionName)
    : m_databaseFilePath(databaseFilePath), m_connectionName(connectionName)
{
    open();
}

SingleThreadedDBProvider::~SingleThreadedDBProvider()
{
    close();
}

bool SingleThreadedDBProvider::isOwnerThread() const
{
    return !m_ownerThread || m_ownerThread == QThread::currentThread();
}

QSqlQuery SingleThreadedDBProvider::createQuery(const QString& statement)
{
    QSqlQuery query(m_database);
    // An empty statement gives an unprepared query for the caller to fill.
    if (!statement.isEmpty())
        query.prepare(statement);
    return query;
}

bool SingleThreadedDBProvider::beginTransaction()
{
    // Without driver support for transactions, begin and commit both report success and each
    // statement stands alone.
    return m_supportsTransactions ? m_database.transaction() : true;
}

bool SingleThreadedDBProvider::commitTransaction()
{
    return m_supportsTransactions ? m_database.commit() : true;
}

bool SingleThreadedDBProvider::open()
{
    // Passing false looks the name up without opening it. A connection already registered keeps
    // its own file path.
    m_database = QSqlDatabase::database(m_connectionName, false);
    if (!m_database.isValid()) {
        m_database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        // Kept as the previous version spelled it: the driver ignores it.
        m_database.setConnectOptions(QStringLiteral("PRAGMA jounal_mode=WAL;"));
        m_database.setDatabaseName(m_databaseFilePath);
        m_ownerThread = QThread::currentThread();
    }
    // A failed open is not counted, so isOpen() stays false.
    if (!m_database.isOpen() && !m_database.open())
        return false;
    m_supportsTransactions = m_database.driver()->hasFeature(QSqlDriver::Transactions);
    ++m_openCount;
    return true;
}

bool SingleThreadedDBProvider::close()
{
    if (m_openCount > 1) {
        --m_openCount;
        return false;
    }
    m_openCount = 0;
    if (m_database.isOpen())
        m_database.close();
    // The member handle must be let go first: removeDatabase() warns while a copy of the
    // connection is still in use.
    m_database = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
    return true;
}
