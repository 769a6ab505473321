#include "qt/db/downloads/abstractdownloadssqlserializer.h"

#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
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
}

AbstractDownloadsSqlSerializer::~AbstractDownloadsSqlSerializer() = default;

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
