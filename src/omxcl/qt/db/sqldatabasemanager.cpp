#include "qt/db/sqldatabasemanager.h"

#include "qt/db/sqlitevariantrowwriter.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QThread>

SqlDatabaseManager::SqlDatabaseManager(const QString& databaseFilePath, const QString& connectionName,
                                       QSharedPointer<QRecursiveMutex> mutex, QObject* parent)
    : AbstractSqlDatabaseManager(parent), m_databaseFilePath(databaseFilePath),
      m_connectionName(connectionName), m_mutex(std::move(mutex))
{
}

SqlDatabaseManager::~SqlDatabaseManager()
{
    closeDatabase();
}

QString SqlDatabaseManager::databaseFilePath() const
{
    return m_databaseFilePath;
}

QString SqlDatabaseManager::effectiveConnectionName() const
{
    return m_connectionName.isEmpty() ? QString::fromLatin1(QSqlDatabase::defaultConnection) : m_connectionName;
}

bool SqlDatabaseManager::openDatabase()
{
    if (m_db.isValid()) {
        if (m_db.isOpen())
            return true;
        return openConnection(); // an earlier failed open is tried again
    }
    const QString name = effectiveConnectionName();
    // Two managers never share a connection; contains() also avoids touching
    // a connection that belongs to another thread.
    if (QSqlDatabase::contains(name))
        return false;
    m_openingThread = QThread::currentThread();
    QDir().mkpath(QFileInfo(m_databaseFilePath).absolutePath());
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    m_db.setDatabaseName(m_databaseFilePath);
    return openConnection();
}

bool SqlDatabaseManager::openConnection()
{
    if (!m_db.open())
        return false;
    // The journal is emptied, not deleted, at each commit: no file made and
    // removed per transaction, the same rollback journal on disk. A file that
    // is no database refuses it; its first read says so.
    QSqlQuery journal(m_db);
    journal.exec(QStringLiteral("PRAGMA journal_mode=TRUNCATE"));
    return true;
}

bool SqlDatabaseManager::closeDatabase()
{
    // A connection that failed to open is registered all the same; it goes
    // too, so that the name is free again.
    m_kept.clear();
    m_keptWriters.clear();
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(effectiveConnectionName());
    }
    return true;
}

bool SqlDatabaseManager::isOpen()
{
    return m_db.isValid() && m_db.isOpen();
}

bool SqlDatabaseManager::isUsableInCurrentThread() const
{
    return !m_openingThread || m_openingThread == QThread::currentThread();
}

std::pair<QSqlQuery, bool> SqlDatabaseManager::createQuery(const QString& text)
{
    QSqlQuery query(m_db);
    if (text.isEmpty())
        return {std::move(query), true};
    const bool ok = query.prepare(text);
    return {std::move(query), ok};
}

QSqlQuery* SqlDatabaseManager::keptQuery(const QString& text)
{
    if (!isOpen())
        return nullptr;
    auto it = m_kept.find(text);
    if (it == m_kept.end()) {
        auto query = std::make_unique<QSqlQuery>(m_db);
        // A statement that does not prepare is not kept: the caller's own
        // prepare reports the error.
        if (!query->prepare(text))
            return nullptr;
        it = m_kept.emplace(text, std::move(query)).first;
    }
    return it->second.get();
}

SqliteVariantRowWriter* SqlDatabaseManager::keptRowWriter(const QString& text)
{
    if (!isOpen())
        return nullptr;
    auto it = m_keptWriters.find(text);
    if (it == m_keptWriters.end()) {
        auto writer = std::make_unique<SqliteVariantRowWriter>(m_db, text);
        if (!writer->isPrepared())
            return nullptr;
        it = m_keptWriters.emplace(text, std::move(writer)).first;
    }
    return it->second.get();
}

QSqlDatabase& SqlDatabaseManager::database()
{
    return m_db;
}

void SqlDatabaseManager::lock()
{
    if (m_mutex)
        m_mutex->lock();
}

void SqlDatabaseManager::unlock()
{
    if (m_mutex)
        m_mutex->unlock();
}

bool SqlDatabaseManager::tryLock()
{
    return !m_mutex || m_mutex->try_lock();
}
