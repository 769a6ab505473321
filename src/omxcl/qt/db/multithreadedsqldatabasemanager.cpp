/*
 * Gives each thread its own connection to one database file and forwards query calls to the
 * connection of the calling thread. A connection is made at a thread's first call, kept in a map
 * under m_connectionsMutex and dropped when the thread finishes. Change signals of the connections
 * are passed on as signals of this manager, and one recursive lock is shared by them all.
 */
#include "qt/db/multithreadedsqldatabasemanager.h"

#include <QFileInfo>
#include <QThread>
#include <atomic>
#include "app/qt/qtqobjectstracker.h"
#include "qt/db/sqldatabasemanager.h"
#include "qtapplogstream.h"

MultiThreadedSqlDatabaseManager::MultiThreadedSqlDatabaseManager(const QString& databaseFilePath,
                                                                 const QString& connectionBaseName,
                                                                 QObject* parent)
    : AbstractSqlDatabaseManager(parent), m_databaseFilePath(databaseFilePath),
      m_connectionBaseName(connectionBaseName), m_writeLock(QSharedPointer<QRecursiveMutex>::create())
{
}

MultiThreadedSqlDatabaseManager::~MultiThreadedSqlDatabaseManager()
{
    // Clearing the map drops only the manager's references; a connection goes when its last holder
    // lets go, by way of deleteConnection().
    QMutexLocker locker(&m_connectionsMutex);
    m_connections.clear();
}

namespace {

// Destroys the connection at once in its own thread (Qt SQL wants that), and
// later there otherwise.
void deleteConnection(SqlDatabaseManager* db)
{
    if (db->thread() == QThread::currentThread())
        delete db;
    else
        db->deleteLater();
}

} // namespace

// openIfCreated counts only for a connection made by this very call; one already in the map comes
// back as it is, open or closed.
QSharedPointer<SqlDatabaseManager> MultiThreadedSqlDatabaseManager::connectionForCurrentThread(bool openIfCreated)
{
    QThread* const current = QThread::currentThread();
    QMutexLocker locker(&m_connectionsMutex);
    if (auto it = m_connections.constFind(current); it != m_connections.constEnd())
        return it.value();

    // A serial, not the thread's address: a manager made after another one
    // over the same base name (a restart in one process) must not meet the
    // name of a connection that its predecessor still deletes.
    static std::atomic<quint64> serial {0};
    const QString name = QStringLiteral("%1_%2").arg(m_connectionBaseName).arg(++serial);
    // Looked at once, before the first connection opens, because opening creates the file. A file
    // of 0 bytes counts as new too.
    if (!m_fileChecked) {
        m_fileChecked = true;
        const QFileInfo file(m_databaseFilePath);
        m_newFile = !file.exists() || file.size() == 0;
    }
    QSharedPointer<SqlDatabaseManager> db(
        trackQObject(new SqlDatabaseManager(m_databaseFilePath, name, m_writeLock)), deleteConnection);
    if (openIfCreated)
        OMX_ASSERT(db->openDatabase());
    m_connections.insert(current, db);
    // Direct, so that this manager emits in the thread that makes the change; a queued relay of
    // databaseAboutToChange could come after the change.
    connect(db.data(), &AbstractSqlDatabaseManager::databaseAboutToChange, this,
            &AbstractSqlDatabaseManager::databaseAboutToChange, Qt::DirectConnection);
    connect(db.data(), &AbstractSqlDatabaseManager::databaseChanged, this,
            &AbstractSqlDatabaseManager::databaseChanged, Qt::DirectConnection);
    // Direct, so that the slot runs in the finishing thread and QThread::currentThread() there is
    // the right key.
    connect(current, &QThread::finished, this, &MultiThreadedSqlDatabaseManager::onThreadFinished,
            Qt::DirectConnection);
    return db;
}

void MultiThreadedSqlDatabaseManager::onThreadFinished()
{
    QMutexLocker locker(&m_connectionsMutex);
    auto it = m_connections.find(QThread::currentThread());
    if (it == m_connections.end())
        return;
    // Unless someone else still holds it, the connection is deleted here, in its own thread. The
    // entry must go too: a later QThread at the same address would otherwise be given this old
    // connection.
    it.value().clear();
    m_connections.erase(it);
}

QString MultiThreadedSqlDatabaseManager::databaseFilePath() const
{
    return m_databaseFilePath;
}

bool MultiThreadedSqlDatabaseManager::openDatabase()
{
    // With false, a failure to open comes back as the result instead of reaching the assertion.
    return connectionForCurrentThread(false)->openDatabase();
}

bool MultiThreadedSqlDatabaseManager::closeDatabase()
{
    // Closes the calling thread's connection alone; those of other threads stay as they are.
    return connectionForCurrentThread(false)->closeDatabase();
}

bool MultiThreadedSqlDatabaseManager::isOpen()
{
    return connectionForCurrentThread(false)->isOpen();
}

bool MultiThreadedSqlDatabaseManager::isUsableInCurrentThread() const
{
    return true;
}

std::pair<QSqlQuery, bool> MultiThreadedSqlDatabaseManager::createQuery(const QString& text)
{
    return connectionForCurrentThread(true)->createQuery(text);
}

QSqlQuery* MultiThreadedSqlDatabaseManager::keptQuery(const QString& text)
{
    return connectionForCurrentThread(true)->keptQuery(text);
}

SqliteVariantRowWriter* MultiThreadedSqlDatabaseManager::keptRowWriter(const QString& text)
{
    return connectionForCurrentThread(true)->keptRowWriter(text);
}

QSqlDatabase& MultiThreadedSqlDatabaseManager::database()
{
    // The map keeps the connection alive for as long as its thread runs.
    return connectionForCurrentThread(true)->database();
}

void MultiThreadedSqlDatabaseManager::lock()
{
    // The mutex is recursive: a thread may lock again while it holds it, and must unlock as many
    // times.
    m_writeLock->lock();
}

void MultiThreadedSqlDatabaseManager::unlock()
{
    m_writeLock->unlock();
}

bool MultiThreadedSqlDatabaseManager::tryLock()
{
    return m_writeLock->try_lock();
}
