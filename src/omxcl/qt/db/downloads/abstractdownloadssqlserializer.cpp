#include "qt/db/downloads/abstractdownloadssqlserializer.h"

#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "qt/db/abstractsqldatabasemanager.h"
#include "qt/db/downloads/abstractdownloadssqlwriter.h"
#include "qt/db/sqlbusytimeoutscope.h"
#include "qt/misc/portablepathsmapper.h"
#include "qtapplogstream.h"

#include <QTimer>
#include <algorithm>
#include <iterator>

#ifdef __GLIBC__
#include <malloc.h>
#endif

AbstractDownloadsSqlSerializer::AbstractDownloadsSqlSerializer(QSharedPointer<AbstractDownloadsInfosKeeper> infos,
                                                               QSharedPointer<AbstractSqlDatabaseManager> database,
                                                               QSharedPointer<const PortablePathsMapper> mapper,
                                                               QObject* parent)
    : AbstractDownloadsSerializer(std::move(infos), parent), m_table(database, std::move(mapper)),
      m_database(std::move(database))
{
    m_retryTimer = new QTimer(this);
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, &AbstractDownloadsSerializer::saveAll);
    if (m_database && m_database->hasConnectionPerThread()) {
        m_writer = std::make_unique<AbstractDownloadsSqlWriter>(
            m_database, m_table.mapper(), [this](const AbstractDownloadsSqlWriter::Outcome& outcome) {
                QMetaObject::invokeMethod(
                    this, [this, outcome] { onWritten(outcome.failedSaves, outcome.failedRemovals, outcome.ticket); },
                    Qt::QueuedConnection);
            });
    }
}

AbstractDownloadsSqlSerializer::~AbstractDownloadsSqlSerializer()
{
    m_writer.reset();
}

void AbstractDownloadsSqlSerializer::writeLater(Job job)
{
    if (!job)
        return;
    if (m_writer) {
        m_writer->writeJob(std::move(job));
        return;
    }
    const QSqlError error = job();
    if (error.type() != QSqlError::NoError)
        OMX_LOG_DEFAULT << "[AbstractDownloadsSqlSerializer]: WARNING: a write failed: " << error.text();
}

quint64 AbstractDownloadsSqlSerializer::laterWritesCount() const
{
    return m_writer ? m_writer->jobsDoneCount() : 0;
}

quint64 AbstractDownloadsSqlSerializer::laterWritesRetriedCount() const
{
    return m_writer ? m_writer->jobsRetriedCount() : 0;
}

quint64 AbstractDownloadsSqlSerializer::commitsCount() const
{
    return m_writer ? m_writer->commitsCount() : writesCount();
}

quint64 AbstractDownloadsSqlSerializer::rowsCount() const
{
    return m_writer ? m_writer->rowsCount() : 0;
}

quint64 AbstractDownloadsSqlSerializer::blobsMadeCount() const
{
    return m_writer ? m_writer->blobsMadeCount() : 0;
}

void AbstractDownloadsSqlSerializer::waitForWrites()
{
    if (m_writer)
        m_writer->waitForWritten();
}

void AbstractDownloadsSqlSerializer::whenWritten(std::function<void()> callback)
{
    if (!m_writer || m_handedOverTicket <= m_writtenTicket) {
        callback();
        return;
    }
    m_writtenCallbacks.append({m_handedOverTicket, std::move(callback)});
    // A caller waiting on the write (a files operation held until its record
    // is in the file) holds its download's slot: the window would add to
    // every download's time, and what comes during the commit shares the next.
    m_writer->hurry(m_handedOverTicket);
}

void AbstractDownloadsSqlSerializer::handOver(const QList<qint64>& ids)
{
    QList<AbstractDownloadsSqlWriter::Change> changes;
    for (qint64 id : std::as_const(m_failedRemovals)) {
        // An id the keeper holds again has a record whose save replaces the row.
        if (!m_infos->contains(id))
            changes.append({id, {}, true});
    }
    m_failedRemovals.clear();
    for (qint64 id : ids) {
        // Read by the writer under the record's lock: what it writes is the
        // record as it is then, never older than now.
        AbstractDownloadsInfosKeeper::InfoRef info = m_infos->infoRef(id, true);
        if (!info.isNull())
            changes.append({id, std::move(info), false});
    }
    if (changes.isEmpty()) {
        afterWrite(false);
        return;
    }
    m_handedOverTicket = m_writer->write(std::move(changes));
}

void AbstractDownloadsSqlSerializer::onWritten(const QList<qint64>& failedSaves, const QList<qint64>& failedRemovals,
                                               quint64 ticket)
{
    for (qint64 id : failedRemovals)
        m_failedRemovals.insert(id);
    requeueFailed(failedSaves);
    afterWrite(!m_failedRemovals.isEmpty() || std::any_of(failedSaves.cbegin(), failedSaves.cend(), [this](qint64 id) {
                   return pendingIds().contains(id);
               }));
    m_writtenTicket = qMax(m_writtenTicket, ticket);
    // Kept in ticket order, so the due ones lead; taken out before they run,
    // since a callback may hand over more.
    qsizetype dueCount = 0;
    while (dueCount < m_writtenCallbacks.size() && m_writtenCallbacks.at(dueCount).ticket <= m_writtenTicket)
        ++dueCount;
    const QList<WrittenCallback> due = m_writtenCallbacks.first(dueCount);
    m_writtenCallbacks.remove(0, dueCount);
    for (const WrittenCallback& entry : due)
        entry.callback();
}

void AbstractDownloadsSqlSerializer::loadAll()
{
    bool ok = true;
    const auto infos = m_table.loadAll(&ok);
    OMX_ASSERT(ok);
    m_infos->reset(infos);
    emit loadedAll(!ok);
#ifdef __GLIBC__
    // Reading every row leaves freed pages all over the heap; they go back
    // to the system instead of staying resident for as long as the engine runs.
    malloc_trim(0);
#endif
}

void AbstractDownloadsSqlSerializer::saveInfos(QList<qint64> ids)
{
    if (m_writer) {
        handOver(ids);
        return;
    }
    if (ids.isEmpty() && m_failedRemovals.isEmpty()) {
        afterWrite(false);
        return;
    }
    // The engine's thread answers its callers while another connection holds
    // the file: a locked write fails soon and is tried again later.
    const SqlBusyTimeoutScope shortWait(m_database.data());
    retryFailedRemovals();
    if (ids.isEmpty()) {
        afterWrite(!m_failedRemovals.isEmpty());
        return;
    }
    const bool transaction = ids.size() > 1 && m_table.beginTransaction();
    QList<qint64> failed;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const qint64 id = ids.at(i);
        const bool saved = m_table.save(id, m_infos->infoRef(id, true));
        if (!saved) {
            OMX_LOG_DEFAULT << "ASSERTION FAILED: m_table.save(id, m_infos->infoRef(id)), " OMX_SOURCE;
            failed << id;
            // The rest would each wait on the same lock.
            if (SqlBusyTimeoutScope::isBusy(m_table.lastError())) {
                failed << ids.mid(i + 1);
                break;
            }
        }
    }
    if (transaction && !m_table.endTransaction(true)) {
        // Nothing of the batch reached the file: all of it waits for the next save.
        OMX_LOG_DEFAULT << "[AbstractDownloadsSqlSerializer]: WARNING: commit of " << ids.size()
                        << " records failed: " << m_table.lastError().text();
        failed = ids;
    }
    requeueFailed(failed);
    afterWrite(!m_failedRemovals.isEmpty() || std::any_of(failed.cbegin(), failed.cend(), [this](qint64 id) {
                   return pendingIds().contains(id);
               }));
}

void AbstractDownloadsSqlSerializer::removeInfos(QList<qint64> ids)
{
    if (ids.isEmpty())
        return;
    if (m_writer) {
        // In the queue's order: a save handed over before must not bring the row back.
        QList<AbstractDownloadsSqlWriter::Change> changes;
        for (qint64 id : std::as_const(ids))
            changes.append({id, {}, true});
        // Without the batch's window: a kill just after a removal should not
        // bring the downloads back.
        m_handedOverTicket = m_writer->write(std::move(changes), AbstractDownloadsSqlWriter::Urgent);
        return;
    }
    bool removed = false;
    {
        const SqlBusyTimeoutScope shortWait(m_database.data());
        removed = m_table.remove(ids);
    }
    if (!removed) {
        OMX_LOG_DEFAULT << "ASSERTION FAILED: m_table.remove(ids), " OMX_SOURCE;
        // A row left behind would bring the download back at the next start.
        for (qint64 id : std::as_const(ids))
            m_failedRemovals.insert(id);
        afterWrite(true);
    }
}

void AbstractDownloadsSqlSerializer::afterWrite(bool failed)
{
    if (!failed) {
        m_retries = 0;
        return;
    }
    if (m_retryTimer->isActive())
        return;
    constexpr int bound = int(std::size(RetryDelaysMs));
    if (m_retries >= bound) {
        if (m_retries == bound) {
            OMX_LOG_DEFAULT << "[AbstractDownloadsSqlSerializer]: WARNING: writes still refused after " << bound
                            << " retries; they wait for the next save";
            ++m_retries;
        }
        return;
    }
    OMX_LOG_DEFAULT << "[AbstractDownloadsSqlSerializer]: write refused; retry in " << RetryDelaysMs[m_retries]
                    << " ms";
    m_retryTimer->start(RetryDelaysMs[m_retries++]);
}

void AbstractDownloadsSqlSerializer::retryFailedRemovals()
{
    if (m_failedRemovals.isEmpty())
        return;
    QList<qint64> ids;
    for (qint64 id : std::as_const(m_failedRemovals)) {
        // An id the keeper holds again has a record whose save replaces the row.
        if (!m_infos->contains(id))
            ids << id;
    }
    m_failedRemovals.clear();
    removeInfos(ids);
}
