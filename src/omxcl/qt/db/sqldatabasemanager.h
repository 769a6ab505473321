#pragma once

#include <QRecursiveMutex>
#include <QSharedPointer>
#include <map>
#include <memory>
#include "qt/db/abstractsqldatabasemanager.h"

class QThread;

// One named SQLite connection to one file; usable only in the thread that
// opened it, as Qt SQL requires.
class SqlDatabaseManager : public AbstractSqlDatabaseManager
{
    Q_OBJECT
public:
    SqlDatabaseManager(const QString& databaseFilePath, const QString& connectionName,
                       QSharedPointer<QRecursiveMutex> mutex, QObject* parent = nullptr);
    ~SqlDatabaseManager() override;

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

    // The name under which the connection is registered in the process.
    QString effectiveConnectionName() const;

private:
    bool openConnection();
    QSqlDatabase m_db;
    // Dropped before the connection closes: a statement left open would keep
    // the connection in use.
    std::map<QString, std::unique_ptr<QSqlQuery>> m_kept;
    std::map<QString, std::unique_ptr<SqliteVariantRowWriter>> m_keptWriters;
    QThread* m_openingThread = nullptr;
    QString m_databaseFilePath;
    QString m_connectionName;
    QSharedPointer<QRecursiveMutex> m_mutex;
};
