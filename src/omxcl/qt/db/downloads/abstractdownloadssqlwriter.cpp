#include "qt/db/downloads/abstractdownloadssqlwriter.h"

#include "qt/db/downloads/abstractdownloadssqltable.h"
#include "qt/db/sqlbusytimeoutscope.h"
#include "qt/misc/qtthreadend.h"
#include "qtapplogstream.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QSemaphore>
#include <QThread>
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
    m_queue.append(std::move(changes));
    ++m_handedOver;
    if (haste == Urgent)
        m_urgentUpTo = qMax(m_urgentUpTo, m_handedOver);
    m_queued.wakeAll();
    return m_handedOver;
}

void AbstractDownloadsSqlWriter::waitForWritten()
{
    QMutexLocker locker(&m_mutex);
    const quint64 target = m_handedOver;
    m_urgentUpTo = qMax(m_urgentUpTo, target);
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

void AbstractDownloadsSqlWriter::run()
{
    // Opened at once, while nobody else is likely to hold the file: its
    // first statements would wait on another program's lock.
    m_tid = ::gettid();
    m_database->openDatabase();
    m_opened.release();
    // Made here: the database hands each thread its own connection.
    AbstractDownloadsSqlTable table(m_database, m_mapper);
    QMutexLocker locker(&m_mutex);
    for (;;) {
        while (m_queue.isEmpty() && !m_stopping)
            m_queued.wait(&m_mutex);
        if (m_queue.isEmpty())
            break;
        const QDeadlineTimer window(m_windowMs);
        while (!m_stopping && m_urgentUpTo <= m_done && !window.hasExpired())
            m_queued.wait(&m_mutex, window);
        const QList<Change> batch = std::exchange(m_queue, {});
        const quint64 upTo = m_handedOver;
        locker.unlock();
        Outcome outcome = writeBatch(table, batch);
        outcome.ticket = upTo;
        // Counted before the handler hears of it: whoever it tells may ask.
        locker.relock();
        ++m_commits;
        locker.unlock();
        if (m_onOutcome)
            m_onOutcome(outcome);
        locker.relock();
        m_done = upTo;
        m_written.wakeAll();
    }
}

AbstractDownloadsSqlWriter::Outcome AbstractDownloadsSqlWriter::writeBatch(AbstractDownloadsSqlTable& table,
                                                                           const QList<Change>& changes)
{
    // A record changed several times in the window is written once, as it is now.
    QHash<qint64, qsizetype> last;
    last.reserve(changes.size());
    for (qsizetype i = 0; i < changes.size(); ++i)
        last.insert(changes.at(i).id, i);
    QList<const Change*> todo;
    todo.reserve(last.size());
    for (qsizetype i = 0; i < changes.size(); ++i) {
        if (last.value(changes.at(i).id) == i)
            todo.append(&changes.at(i));
    }
    Outcome outcome;
    const auto fail = [&outcome](const Change& change) {
        (change.remove ? outcome.failedRemovals : outcome.failedSaves) << change.id;
    };
    // The engine's other writers share the writers' lock: a file held by
    // another program fails the batch soon and it is tried again later.
    const SqlBusyTimeoutScope shortWait(m_database.data());
    const bool transaction = todo.size() > 1 && table.beginTransaction();
    for (qsizetype i = 0; i < todo.size(); ++i) {
        const Change& change = *todo.at(i);
        const bool ok = change.remove ? table.removeRecords({{QStringLiteral("id"), change.id}})
                                      : table.save(change.id, change.info);
        if (ok)
            continue;
        fail(change);
        // The rest would each wait on the same lock.
        if (SqlBusyTimeoutScope::isBusy(table.lastError())) {
            for (qsizetype j = i + 1; j < todo.size(); ++j)
                fail(*todo.at(j));
            break;
        }
    }
    if (transaction && !table.endTransaction(true)) {
        OMX_LOG_DEFAULT << "[AbstractDownloadsSqlWriter]: WARNING: commit of " << todo.size()
                        << " changes failed: " << table.lastError().text();
        // Nothing of the batch reached the file.
        outcome = {};
        for (const Change* change : std::as_const(todo))
            fail(*change);
    }
    return outcome;
}
