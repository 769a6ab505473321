#pragma once

#include <QSqlDatabase>
#include <QThread>

#include "dbprovider.h"

// One named QSQLITE connection, counted opens: the last close closes and
// unregisters it. Used only on the thread that registered the connection.
class SingleThreadedDBProvider : public DBProvider
{
public:
    SingleThreadedDBProvider(const QString& databaseFilePath, const QString& connectionName);
    ~SingleThreadedDBProvider() override;
    SingleThreadedDBProvider(const SingleThreadedDBProvider&) = delete;
    SingleThreadedDBProvider& operator=(const SingleThreadedDBProvider&) = delete;

    QString databaseFilePath() const override { return m_databaseFilePath; }
    bool isOpen() const override { return m_openCount != 0; }
    bool isOwnerThread() const override;
    QSqlQuery createQuery(const QString& statement) override;
    bool beginTransaction() override;
    bool commitTransaction() override;
    bool open() override;
    bool close() override;

    int openCount() const { return m_openCount; }

private:
    QString m_databaseFilePath;
    QString m_connectionName;
    bool m_supportsTransactions = false;
    QSqlDatabase m_database;
    QThread* m_ownerThread = nullptr;
    int m_openCount = 0;
};
