#pragma once

#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"

#include <QHash>
#include <QList>
#include <QSqlError>
#include <QMutex>
#include <QSemaphore>
#include <QSharedPointer>
#include <QWaitCondition>
#include <QVariant>
#include <deque>
#include <functional>
#include <memory>

class AbstractDownloadsSqlTable;
class AbstractSqlDatabaseManager;
class PortablePathsMapper;
class QThread;

// Writes rows of the table "downloads" from a thread of its own, so that the
// thread handing them over never waits on the disk. What arrives within a
// short window, or while a commit runs, goes into one transaction: thousands
// of small downloads ending one by one make a few commits, not one each.
class AbstractDownloadsSqlWriter
{
public:
    // A write to another table, run in the writer's thread on its connection.
    // Returns the statement's error; one that met another connection's lock
    // runs again later, before what was handed over after it.
    using Job = std::function<QSqlError()>;
    // A record to write (read under its lock when the write comes), a row to
    // delete, or a job.
    struct Change
    {
        qint64 id = 0;
        AbstractDownloadsInfosKeeper::InfoRef info;
        bool remove = false;
        Job job;
        // A job's failed tries that met no lock.
        int jobFailures = 0;
    };
    struct Outcome
    {
        // Every write() up to this one is done.
        quint64 ticket = 0;
        QList<qint64> failedSaves;
        QList<qint64> failedRemovals;
    };
    // Called in the writer's thread after each transaction.
    using OutcomeHandler = std::function<void(const Outcome&)>;

    // How long the first change of a batch waits for others.
    static constexpr int BatchWindowMs = 25;
    // How long a hurried batch waits for other hurried changes.
    static constexpr int HurriedGatherMs = 2;
    // How many of the records committed last are kept to compare with.
    static constexpr qsizetype RecentRecords = 128;
    // How long jobs that met a lock wait before their next try.
    static constexpr int JobRetryMs = 200;
    // A job failing without a lock is tried this often in all: a table made
    // by another connection stays unknown to this one while a third holds
    // the file, as its schema cannot be read again until the lock goes.
    static constexpr int JobTries = 4;

    AbstractDownloadsSqlWriter(QSharedPointer<AbstractSqlDatabaseManager> database,
                               QSharedPointer<const PortablePathsMapper> mapper, OutcomeHandler onOutcome,
                               int windowMs = BatchWindowMs);
    // Writes what is queued, then ends its thread.
    ~AbstractDownloadsSqlWriter();
    AbstractDownloadsSqlWriter(const AbstractDownloadsSqlWriter&) = delete;
    AbstractDownloadsSqlWriter& operator=(const AbstractDownloadsSqlWriter&) = delete;

    enum Haste { InWindow, Urgent };
    // The call's ticket, to be met in an outcome. Urgent changes go without
    // waiting for the window.
    quint64 write(QList<Change> changes, Haste haste = InWindow);
    // The handing thread never waits for the database.
    quint64 writeJob(Job job, Haste haste = InWindow);
    // Returns once every change handed over before the call was written or
    // failed; the queue goes at once, without its window or gathering.
    void waitForWritten();
    // The changes up to this ticket go without waiting for the window, with
    // what other hurried changes come within HurriedGatherMs: somebody waits
    // for them.
    void hurry(quint64 ticket);
    // Transactions made since the start.
    quint64 commitsCount() const;
    // Rows written since the start.
    quint64 rowsCount() const;
    // The rows' blobs made since the start; those a row took from the
    // download's last committed row are not counted.
    quint64 blobsMadeCount() const;
    // Rows committed saying their download is finished where the row before,
    // as far as the writer keeps it, did not.
    quint64 finishedCount() const;
    // Jobs run, and tries of them that met a lock.
    quint64 jobsDoneCount() const;
    quint64 jobsRetriedCount() const;

private:
    struct Statement
    {
        const Change* change = nullptr;
        // The record as the row holds it, and the row; none for a removal.
        AbstractDownloadPersistentInfo record;
        QVariantList row;
        bool newlyFinished = false;
    };
    void run();
    // Sets `wrote` when anything went to the file.
    Outcome writeBatch(AbstractDownloadsSqlTable& table, const QList<Change>& changes, bool& wrote);
    // What a batch has to run: a save of a record the file holds as it is
    // now is left out.
    QList<Statement> statements(const AbstractDownloadsSqlTable& table, const QList<Change>& changes);
    void keepCommitted(const QList<Statement>& statements, const Outcome& outcome);

    QSharedPointer<AbstractSqlDatabaseManager> m_database;
    QSharedPointer<const PortablePathsMapper> m_mapper;
    OutcomeHandler m_onOutcome;
    int m_windowMs;
    std::unique_ptr<QThread> m_thread;
    long long m_tid = 0;

    QSemaphore m_opened;
    mutable QMutex m_mutex;
    QWaitCondition m_queued;
    QWaitCondition m_written;
    QList<Change> m_queue;
    quint64 m_handedOver = 0;
    quint64 m_done = 0;
    quint64 m_urgentUpTo = 0;
    // Up to here a caller waits blocked in waitForWritten.
    quint64 m_blockingUpTo = 0;
    quint64 m_commits = 0;
    quint64 m_rows = 0;
    quint64 m_blobsMade = 0;
    quint64 m_finished = 0;
    quint64 m_jobsDone = 0;
    quint64 m_jobsRetried = 0;
    // Used by the writer's thread only: jobs that met a lock, oldest first.
    QList<Change> m_retryJobs;
    bool m_stopping = false;
    // Used by the writer's thread only: the records it committed last, oldest
    // first, so that a record handed over again unchanged costs no write and,
    // when nothing else comes with it, no commit. Compared as records: two
    // equal hashes may stream their entries in different orders. Their rows
    // give the next row of the same download the blobs it still shares.
    struct Committed
    {
        AbstractDownloadPersistentInfo record;
        QVariantList row;
    };
    QHash<qint64, Committed> m_recentRecords;
    // The base of a download's row when none of its own is kept (its first,
    // or one after thousands of others): the blobs of its parts left empty.
    Committed m_emptyRecord;
    std::deque<qint64> m_recentOrder;
};
