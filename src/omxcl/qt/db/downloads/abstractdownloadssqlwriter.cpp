#include "qt/db/downloads/abstractdownloadssqlwriter.h"

#include "qt/db/abstractsqldatabasemanager.h"
#include "qt/db/downloads/abstractdownloadssqltable.h"
#include "qt/db/sqlbusytimeoutscope.h"
#include "qt/misc/qtthreadend.h"
#include "qtapplogstream.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QSemaphore>
#include <QThread>
#include <algorithm>
#include <unistd.h>

AbstractDownloadsSqlWriter::AbstractDownloadsSqlWriter(QSharedPointer<AbstractSqlDatabaseManager> database,
                                                       QSharedPointer<const PortablePathsMapper> mapper,
                                                       OutcomeHandler onOutcome, int windowMs)
    : m_database(std::move(database)), m_mapper(std::move(mapper)), m_onOutcome(std::move(onOutcome)),
      m_windowMs(windowMs)
{
    m_thread.reset(QThread::create([this] { run(); }));
    m_thread->setObjectName(QStringLiteral("downloads-writer"));
    m_thread->start();
    m_opened.acquire();
}

AbstractDownloadsSqlWriter::~AbstractDownloadsSqlWriter()
{
    {
        const QMutexLocker locker(&m_mutex);
        m_stopping = true;
        m_queued.wakeAll();
    }
    // Its connection's thread-local clean-up ends too before the caller goes on.
    QtThreadEnd::wait(m_thread.get(), m_tid);
}

quint64 AbstractDownloadsSqlWriter::write(QList<Change> changes, Haste haste)
{
    const QMutexLocker locker(&m_mutex);
    if (changes.isEmpty())
        return m_handedOver;
    // The writer waits for a first change, then for its window or a hurried
    // change; woken for every save in the window it went back to sleep each
    // time, a switch of threads per record.
    bool wakes = m_queue.isEmpty();
    m_queue.append(std::move(changes));
    ++m_handedOver;
    if (haste == Urgent) {
        wakes = wakes || m_urgentUpTo <= m_done;
        m_urgentUpTo = qMax(m_urgentUpTo, m_handedOver);
    }
    if (wakes)
        m_queued.wakeAll();
    return m_handedOver;
}

quint64 AbstractDownloadsSqlWriter::writeJob(Job job, Haste haste)
{
    if (!job)
        return write({}, haste);
    return write({Change{0, {}, false, std::move(job)}}, haste);
}

void AbstractDownloadsSqlWriter::waitForWritten()
{
    QMutexLocker locker(&m_mutex);
    const quint64 target = m_handedOver;
    m_urgentUpTo = qMax(m_urgentUpTo, target);
    m_blockingUpTo = qMax(m_blockingUpTo, target);
    m_queued.wakeAll();
    while (m_done < target)
        m_written.wait(&m_mutex);
}

void AbstractDownloadsSqlWriter::hurry(quint64 ticket)
{
    const QMutexLocker locker(&m_mutex);
    if (ticket <= m_urgentUpTo || ticket <= m_done)
        return;
    m_urgentUpTo = ticket;
    m_queued.wakeAll();
}

quint64 AbstractDownloadsSqlWriter::commitsCount() const
{
    const QMutexLocker locker(&m_mutex);
    return m_commits;
}

quint64 AbstractDownloadsSqlWriter::rowsCount() const
{
    const QMutexLocker locker(&m_mutex);
    return m_rows;
}

quint64 AbstractDownloadsSqlWriter::blobsMadeCount() const
{
    const QMutexLocker locker(&m_mutex);
    return m_blobsMade;
}

quint64 AbstractDownloadsSqlWriter::finishedCount() const
{
    const QMutexLocker locker(&m_mutex);
    return m_finished;
}

quint64 AbstractDownloadsSqlWriter::jobsDoneCount() const
{
    const QMutexLocker locker(&m_mutex);
    return m_jobsDone;
}

quint64 AbstractDownloadsSqlWriter::jobsRetriedCount() const
{
    const QMutexLocker locker(&m_mutex);
    return m_jobsRetried;
}

void AbstractDownloadsSqlWriter::run()
{
    // Opened at once, while nobody else is likely to hold the file: its
    // first statements would wait on another program's lock.
    m_tid = ::gettid();
    m_database->openDatabase();
    // The engine's other writers share the writers' lock: a file held by
    // another program fails a batch soon and it is tried again later. Set once
    // for the thread's connection, before anyone may hold the file: asked for
    // around each batch, the statements that read and set the wait themselves
    // waited the full default on that lock, and the batch after them again.
    const SqlBusyTimeoutScope shortWait(m_database.data());
    m_opened.release();
    // Made here: the database hands each thread its own connection.
    AbstractDownloadsSqlTable table(m_database, m_mapper);
    m_emptyRecord.row = table.row(0, m_emptyRecord.record);
    QMutexLocker locker(&m_mutex);
    for (;;) {
        // Jobs that met a lock go again after their wait, with or without new changes.
        const QDeadlineTimer retry(m_retryJobs.isEmpty() ? QDeadlineTimer::Forever : QDeadlineTimer(JobRetryMs));
        while (m_queue.isEmpty() && !m_stopping && !retry.hasExpired())
            m_queued.wait(&m_mutex, retry);
        if (m_queue.isEmpty() && m_retryJobs.isEmpty())
            break;
        const QDeadlineTimer window(m_windowMs);
        while (!m_stopping && m_urgentUpTo <= m_done && !window.hasExpired())
            m_queued.wait(&m_mutex, window);
        // A hurried batch waits a moment for the next hurried ones: each files
        // operation held for its record made a commit of its own, three or four
        // syncs, small downloads ending one after another. A caller blocked on
        // the writes does not wait for it.
        if (m_urgentUpTo > m_done && m_blockingUpTo <= m_done) {
            const QDeadlineTimer gather(HurriedGatherMs);
            while (!m_stopping && m_blockingUpTo <= m_done && !gather.hasExpired())
                m_queued.wait(&m_mutex, gather);
        }
        QList<Change> batch = std::exchange(m_retryJobs, {});
        batch.append(std::exchange(m_queue, {}));
        const quint64 upTo = m_handedOver;
        locker.unlock();
        bool wrote = false;
        Outcome outcome = writeBatch(table, batch, wrote);
        outcome.ticket = upTo;
        // Counted before the handler hears of it: whoever it tells may ask.
        locker.relock();
        if (wrote)
            ++m_commits;
        if (m_stopping && !m_retryJobs.isEmpty()) {
            // The end does not wait for another program's lock.
            OMX_LOG_DEFAULT << "[AbstractDownloadsSqlWriter]: WARNING: " << m_retryJobs.size()
                            << " writes dropped at the end: the database stayed locked";
            m_retryJobs.clear();
        }
        locker.unlock();
        if (m_onOutcome)
            m_onOutcome(outcome);
        locker.relock();
        m_done = upTo;
        m_written.wakeAll();
    }
}

QList<AbstractDownloadsSqlWriter::Statement> AbstractDownloadsSqlWriter::statements(
    const AbstractDownloadsSqlTable& table, const QList<Change>& changes)
{
    // A record changed several times in the window is written once, as it is now.
    QHash<qint64, qsizetype> last;
    last.reserve(changes.size());
    for (qsizetype i = 0; i < changes.size(); ++i)
        if (!changes.at(i).job)
            last.insert(changes.at(i).id, i);
    QList<Statement> todo;
    todo.reserve(last.size());
    int blobsMade = 0;
    for (qsizetype i = 0; i < changes.size(); ++i) {
        const Change& change = changes.at(i);
        if (change.job) {
            todo.append(Statement{&change, {}, {}});
            continue;
        }
        if (last.value(change.id) != i)
            continue;
        if (change.remove || change.info.isNull()) {
            todo.append(Statement{&change, {}, {}});
            continue;
        }
        Statement statement{&change, {}, {}};
        const auto recent = m_recentRecords.constFind(change.id);
        {
            // Only the copy waits for the record's writers, never the database.
            const auto locker = change.info.readLocker();
            // A files operation announced right after another one ended hands
            // over the record the file already holds.
            if (recent != m_recentRecords.cend() && recent->record == *change.info.info())
                continue;
            statement.record = *change.info.info();
        }
        statement.newlyFinished = statement.record.isFinished() &&
                                  (recent == m_recentRecords.cend() || !recent->record.isFinished());
        const Committed& kept = recent != m_recentRecords.cend() ? *recent : m_emptyRecord;
        const AbstractDownloadsSqlTable::RowBase base{&kept.record, &kept.row};
        statement.row = table.row(change.id, statement.record, base, &blobsMade);
        todo.append(std::move(statement));
    }
    const QMutexLocker locker(&m_mutex);
    m_blobsMade += quint64(blobsMade);
    return todo;
}

AbstractDownloadsSqlWriter::Outcome AbstractDownloadsSqlWriter::writeBatch(AbstractDownloadsSqlTable& table,
                                                                           const QList<Change>& changes, bool& wrote)
{
    const QList<Statement> todo = statements(table, changes);
    Outcome outcome;
    wrote = !todo.isEmpty();
    if (!wrote)
        return outcome;
    QList<Change> retried;
    const auto fail = [&outcome, &retried](const Change& change) {
        if (change.job)
            retried.append(change);
        else
            (change.remove ? outcome.failedRemovals : outcome.failedSaves) << change.id;
    };
    qsizetype jobsDone = 0;
    // The database's listeners (the backups' clock, a runner's markers) hear
    // of the batch once, not of each row.
    m_database->notifyDatabaseAboutToChange();
    const bool transaction = todo.size() > 1 && table.beginTransaction();
    bool anySaved = false;
    for (qsizetype i = 0; i < todo.size(); ++i) {
        const Change& change = *todo.at(i).change;
        bool ok = false;
        bool busy = false;
        if (change.job) {
            const QSqlError error = change.job();
            ok = error.type() == QSqlError::NoError;
            busy = !ok && SqlBusyTimeoutScope::isBusy(error);
            if (ok) {
                ++jobsDone;
                continue;
            }
            if (!busy) {
                Change again = change;
                if (++again.jobFailures < JobTries) {
                    retried.append(std::move(again));
                    continue;
                }
                OMX_LOG_DEFAULT << "[AbstractDownloadsSqlWriter]: WARNING: a write failed " << JobTries
                                << " times: " << error.text();
                continue;
            }
        } else if (change.remove)
            ok = table.removeRecords({{QStringLiteral("id"), change.id}});
        else {
            ok = !change.info.isNull() && table.replaceRow(todo.at(i).row, false);
            anySaved = anySaved || ok;
        }
        if (ok)
            continue;
        fail(change);
        // The rest would each wait on the same lock.
        if (busy || SqlBusyTimeoutScope::isBusy(table.lastError())) {
            for (qsizetype j = i + 1; j < todo.size(); ++j)
                fail(*todo.at(j).change);
            break;
        }
    }
    if (transaction && !table.endTransaction(true)) {
        OMX_LOG_DEFAULT << "[AbstractDownloadsSqlWriter]: WARNING: commit of " << todo.size()
                        << " changes failed: " << table.lastError().text();
        // Nothing of the batch reached the file.
        outcome = {};
        retried.clear();
        jobsDone = 0;
        for (const Statement& statement : std::as_const(todo))
            fail(*statement.change);
        anySaved = false;
    }
    if (!retried.isEmpty() || jobsDone > 0) {
        const QMutexLocker locker(&m_mutex);
        m_jobsDone += quint64(jobsDone);
        m_jobsRetried += quint64(retried.size());
    }
    m_retryJobs = std::move(retried);
    anySaved = anySaved || jobsDone > 0;
    if (anySaved)
        m_database->notifyDatabaseChanged();
    keepCommitted(todo, outcome);
    return outcome;
}

void AbstractDownloadsSqlWriter::keepCommitted(const QList<Statement>& statements, const Outcome& outcome)
{
    qsizetype saved = 0;
    qsizetype finished = 0;
    for (const Statement& statement : statements) {
        const qint64 id = statement.change->id;
        if (statement.change->remove) {
            // Its row may be gone: the next save writes it whole. Its place in
            // the order goes too, or its turn would drop a later save early.
            if (m_recentRecords.remove(id))
                m_recentOrder.erase(std::find(m_recentOrder.begin(), m_recentOrder.end(), id));
            continue;
        }
        // A failed save leaves the row as it was before, kept or not.
        if (statement.row.isEmpty() || outcome.failedSaves.contains(id))
            continue;
        ++saved;
        if (statement.newlyFinished)
            ++finished;
        if (!m_recentRecords.contains(id))
            m_recentOrder.push_back(id);
        m_recentRecords.insert(id, {statement.record, statement.row});
    }
    while (m_recentOrder.size() > size_t(RecentRecords)) {
        m_recentRecords.remove(m_recentOrder.front());
        m_recentOrder.pop_front();
    }
    // Their files were flushed and renamed before: this line comes after those of the flushes.
    if (finished > 0)
        OMX_LOG_DEFAULT << "[AbstractDownloadsSqlWriter]: committed " << finished << " finished downloads";
    const QMutexLocker locker(&m_mutex);
    m_rows += quint64(saved);
    m_finished += quint64(finished);
}
