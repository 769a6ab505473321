#pragma once

#include "inet/qt/download/manager/abstractdownloadsserializer.h"
#include "qt/db/abstractsqllaterwrites.h"
#include "qt/db/downloads/abstractdownloadssqltable.h"

#include <QSet>
#include <functional>
#include <memory>

class AbstractDownloadsSqlWriter;
class AbstractSqlDatabaseManager;
class QTimer;
class PortablePathsMapper;

// The serializer over the table "downloads". Over a database that gives each
// thread a connection of its own the rows are written by a writer thread, so
// that the engine's thread never waits on a commit; the engine's writes to
// other tables go through the same thread.
class AbstractDownloadsSqlSerializer : public AbstractDownloadsSerializer, public AbstractSqlLaterWrites
{
    Q_OBJECT
public:
    AbstractDownloadsSqlSerializer(QSharedPointer<AbstractDownloadsInfosKeeper> infos,
                                   QSharedPointer<AbstractSqlDatabaseManager> database,
                                   QSharedPointer<const PortablePathsMapper> mapper, QObject* parent = nullptr);
    ~AbstractDownloadsSqlSerializer() override;

    // Rows whose delete failed; retried at every save until it works.
    QSet<qint64> failedRemovals() const { return m_failedRemovals; }

    // A write that meets another connection's lock gives up within
    // SqlBusyTimeoutScope::ShortTimeoutMs and is tried again from the event
    // loop after these waits, one after the other; past the last its records
    // stay pending for the next save.
    static constexpr int RetryDelaysMs[] = {100, 200, 400, 800, 1600, 3200};
    QTimer* retryTimer() const { return m_retryTimer; }

    // In the writer's next batch; at once without a writer thread.
    void writeLater(Job job) override;
    // The writer's jobs run, and tries of them that met a lock; 0 without it.
    quint64 laterWritesCount() const;
    quint64 laterWritesRetriedCount() const;

    quint64 commitsCount() const override;
    // Rows the writer thread wrote; 0 without it.
    quint64 rowsCount() const;
    // The rows' blobs the writer thread made; 0 without it.
    quint64 blobsMadeCount() const;
    void waitForWrites() override;
    void whenWritten(std::function<void()> callback) override;

public slots:
    void loadAll() override;

protected:
    void saveInfos(QList<qint64> ids) override;
    void removeInfos(QList<qint64> ids) override;

private:
    struct WrittenCallback
    {
        quint64 ticket = 0;
        std::function<void()> callback;
    };
    void handOver(const QList<qint64>& ids);
    void onWritten(const QList<qint64>& failedSaves, const QList<qint64>& failedRemovals, quint64 ticket);
    void retryFailedRemovals();
    // After a write: a quick retry when something failed, none once all went in.
    void afterWrite(bool failed);

    // A child, so that it moves with the serializer to its thread.
    QTimer* m_retryTimer = nullptr;
    int m_retries = 0;

    AbstractDownloadsSqlTable m_table;
    QSharedPointer<AbstractSqlDatabaseManager> m_database;
    QSet<qint64> m_failedRemovals;
    quint64 m_handedOverTicket = 0;
    quint64 m_writtenTicket = 0;
    QList<WrittenCallback> m_writtenCallbacks;
    // Last: it ends its thread, writing what it holds, before the rest goes.
    std::unique_ptr<AbstractDownloadsSqlWriter> m_writer;
};
