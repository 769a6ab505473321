/*
 * Declares a database manager that hides one connection per thread behind the common manager
 * interface. Threads share the one object, and its calls pick the connection by the current
 * thread.
 */
#pragma once

#include <QHash>
#include <QMutex>
#include <QRecursiveMutex>
#include <QSharedPointer>
#include <atomic>
#include "qt/db/abstractsqldatabasemanager.h"

class QThread;
class SqlDatabaseManager;

// The main database: each thread that uses it gets a connection of its own,
// dropped when the thread finishes; all of them share one writers' lock.
class MultiThreadedSqlDatabaseManager : public AbstractSqlDatabaseManager
{
    Q_OBJECT
public:
    MultiThreadedSqlDatabaseManager(const QString& databaseFilePath, const QString& connectionBaseName,
                                    QObject* parent = nullptr);
    ~MultiThreadedSqlDatabaseManager() override;

    QSharedPointer<SqlDatabaseManager> connectionForCurrentThread(bool openIfCreated);

    QString databaseFilePath() const override;
    bool openDatabase() override;
    bool closeDatabase() override;
    bool isOpen() override;
    bool isUsableInCurrentThread() const override;
    std::pair<QSqlQuery, bool> createQuery(const QString& text = QString()) override;
    QSqlQuery* keptQuery(const QString& text) override;
    SqliteVariantRowWriter* keptRowWriter(const QString& text) override;
    QSqlDatabase& database() override;
    void lock() override;
    void unlock() override;
    bool tryLock() override;
    bool isNewFile() const override { return m_newFile; }
    bool hasConnectionPerThread() const override { return true; }

public slots:
    void onThreadFinished();

private:
    QString m_databaseFilePath;
    QString m_connectionBaseName;
    // Guards m_connections and m_fileChecked, not the work done on a connection. It is not
    // recursive, so code run under it must not ask for a connection.
    QMutex m_connectionsMutex;
    QHash<QThread*, QSharedPointer<SqlDatabaseManager>> m_connections;
    // Handed to each connection as a shared pointer, so the mutex lives on if a connection
    // outlasts this manager.
    QSharedPointer<QRecursiveMutex> m_writeLock;
    bool m_fileChecked = false;
    // Written under m_connectionsMutex but read by isNewFile() without it, hence atomic. It stays
    // false until a first connection is asked for.
    std::atomic<bool> m_newFile{false};
};
