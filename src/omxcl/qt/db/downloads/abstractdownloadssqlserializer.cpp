#include "qt/db/downloads/abstractdownloadssqlserializer.h"

#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "qt/misc/portablepathsmapper.h"
#include "qtapplogstream.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

AbstractDownloadsSqlSerializer::AbstractDownloadsSqlSerializer(QSharedPointer<AbstractDownloadsInfosKeeper> infos,
                                                               QSharedPointer<AbstractSqlDatabaseManager> database,
                                                               QSharedPointer<const PortablePathsMapper> mapper,
                                                               QObject* parent)
    : AbstractDownloadsSerializer(std::move(infos), parent), m_table(std::move(database), std::move(mapper))
{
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
    retryFailedRemovals();
    if (ids.isEmpty())
        return;
    const bool transaction = ids.size() > 1 && m_table.beginTransaction();
    QList<qint64> failed;
    for (qint64 id : std::as_const(ids)) {
        const bool saved = m_table.save(id, m_infos->infoRef(id, true));
        if (!saved) {
            OMX_LOG_DEFAULT << "ASSERTION FAILED: m_table.save(id, m_infos->infoRef(id)), " OMX_SOURCE;
            failed << id;
        }
    }
    if (transaction && !m_table.endTransaction(true)) {
        // Nothing of the batch reached the file: all of it waits for the next save.
        OMX_LOG_DEFAULT << "[AbstractDownloadsSqlSerializer]: WARNING: commit of " << ids.size()
                        << " records failed: " << m_table.lastError().text();
        failed = ids;
    }
    requeueFailed(failed);
}

void AbstractDownloadsSqlSerializer::removeInfos(QList<qint64> ids)
{
    if (ids.isEmpty())
        return;
    const bool removed = m_table.remove(ids);
    if (!removed) {
        OMX_LOG_DEFAULT << "ASSERTION FAILED: m_table.remove(ids), " OMX_SOURCE;
        // A row left behind would bring the download back at the next start.
        for (qint64 id : std::as_const(ids))
            m_failedRemovals.insert(id);
    }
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
