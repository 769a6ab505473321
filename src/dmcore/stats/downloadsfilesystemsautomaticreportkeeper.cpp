/*
 * Gathers the set of file system type ids on which downloads have their destination folders and
 * offers it as one query item. A download is examined once it is final; until then its id waits in
 * a pending set that change signals work through. After a reset, a separate pass refills that set
 * from the tracker's unfinished downloads. The slots wait for the pass first, then take the
 * keeper's read lock and then the mutex, and write the report only if the set has grown.
 */
#include "downloadsfilesystemsautomaticreportkeeper.h"

#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "inet/qt/download/services/errorlocationcode.h"
#include "fs/qt/qtstoragefacts.h"
#include "qt/db/qtappmiscdatakeeper.h"

#include <QByteArrayList>

const QString DownloadsFileSystemsAutomaticReportKeeper::REPORT =
    QStringLiteral("DownloadsFileSystemsAutomaticReportKeeper:report");

DownloadsFileSystemsAutomaticReportKeeper::DownloadsFileSystemsAutomaticReportKeeper(
    QSharedPointer<QtAppMiscDataKeeper> miscData, QSharedPointer<AbstractDownloadsInfosKeeper> infos,
    QSharedPointer<AbstractDownloadsTracker> tracker, QObject* parent)
    : QObject(parent), m_miscData(std::move(miscData)), m_infos(std::move(infos)), m_tracker(std::move(tracker))
{
    // The pass needs both the infos and the tracker's ids, so a reset of either one starts it.
    connect(m_infos.data(), &AbstractDownloadsInfosKeeper::reseted, this,
            &DownloadsFileSystemsAutomaticReportKeeper::onWasReset);
    connect(m_infos.data(), &AbstractDownloadsInfosKeeper::added, this,
            &DownloadsFileSystemsAutomaticReportKeeper::onInfosAdded);
    connect(m_infos.data(), &AbstractDownloadsInfosKeeper::changed, this,
            &DownloadsFileSystemsAutomaticReportKeeper::onInfosChanged);
    if (m_tracker) {
        connect(m_tracker.data(), &AbstractDownloadsTracker::wasReset, this,
                &DownloadsFileSystemsAutomaticReportKeeper::onWasReset);
        // Covers the case where both were filled before this object connected and their reset
        // signals have already gone by.
        if (!m_infos->isEmpty() && !m_tracker->allIds().isEmpty())
            onWasReset();
    }
}

DownloadsFileSystemsAutomaticReportKeeper::~DownloadsFileSystemsAutomaticReportKeeper() = default;

void DownloadsFileSystemsAutomaticReportKeeper::loadReport()
{
    if (m_loaded)
        return;
    m_loaded = true;
    if (!m_miscData)
        return;
    const QByteArray stored = m_miscData->read(REPORT).toByteArray();
    if (stored.isEmpty())
        return;
    // Collected separately so that an early return leaves m_codes untouched: "2,x" or "2,,5" loads
    // nothing, not even the 2.
    QSet<int> codes;
    for (const QByteArray& part : stored.split(',')) {
        bool ok = false;
        const int code = part.toInt(&ok, 10);
        // One damaged part and none of the report is trusted.
        if (!ok)
            return;
        codes.insert(code);
    }
    m_codes = std::move(codes);
}

// The caller holds m_mutex. The order of the codes is arbitrary, as QSet has none.
QByteArray DownloadsFileSystemsAutomaticReportKeeper::serializeReport() const
{
    QByteArrayList parts;
    for (int code : m_codes)
        parts.append(QByteArray::number(code));
    return parts.join(',');
}

// Expects the caller to hold both the keeper's read lock and m_mutex, since it looks up without
// locking and changes m_pending and m_codes.
void DownloadsFileSystemsAutomaticReportKeeper::considerDownload(qint64 id)
{
    const auto ref = m_infos->infoRefNoLock(id);
    if (ref.isNull())
        return;
    const auto* info = ref.info();
    // The destination is not looked at before the download is final; the id is parked until a
    // change signal brings it back.
    if (!info->isFinalDownload()) {
        m_pending.insert(id);
        return;
    }
    if (info->destination.type != DdtFolder || info->destination.path.isEmpty())
        return;
    // Storage that cannot be determined adds no code, and the id is not put back into m_pending
    // for another try.
    const QtStorageFacts storage = QtStorageFacts::of(info->destination.path);
    if (storage.valid)
        m_codes.insert(fileSystemTypeId(storage.fileSystemType));
}

void DownloadsFileSystemsAutomaticReportKeeper::onInfosAdded(QList<qint64> ids)
{
    // The wait must come before the mutex is taken: the pass locks m_mutex itself, so waiting for
    // it with the mutex held would deadlock.
    m_resetPass.wait();
    auto keeperLock = m_infos->readLock();
    QMutexLocker lock(&m_mutex);
    loadReport();
    // Taken after loading, so that stored codes do not look like new ones. Codes are only added in
    // between, so an equal size means an equal set: adding 5 to {2, 5} leaves the size at 2 and
    // nothing is written.
    const qsizetype before = m_codes.size();
    for (qint64 id : std::as_const(ids))
        considerDownload(id);
    // The keeper's lock is no longer needed, and releasing it here keeps the write to misc data
    // from holding up those who want to change the infos.
    keeperLock.reset();
    if (m_codes.size() != before && m_miscData)
        m_miscData->write(REPORT, serializeReport());
}

void DownloadsFileSystemsAutomaticReportKeeper::onInfosChanged(QList<qint64> ids)
{
    m_resetPass.wait();
    if (m_pending.isEmpty())
        return;
    auto keeperLock = m_infos->readLock();
    QMutexLocker lock(&m_mutex);
    loadReport();
    const qsizetype before = m_codes.size();
    for (qint64 id : std::as_const(ids)) {
        // remove() returns true only for a waiting id, so other changed downloads are passed over.
        // If the download is still not final, considerDownload puts the id back.
        if (m_pending.remove(id))
            considerDownload(id);
    }
    keeperLock.reset();
    if (m_codes.size() != before && m_miscData)
        m_miscData->write(REPORT, serializeReport());
}

void DownloadsFileSystemsAutomaticReportKeeper::onWasReset()
{
    if (!m_tracker)
        return;
    QSet<qint64> nonFinished = m_tracker->nonFinishedIds();
    if (nonFinished.isEmpty())
        return;
    // A look at every download of a first start, which nothing reads before
    // the window's first page: beside the engine's other passes.
    const QSharedPointer<AbstractDownloadsInfosKeeper> infos = m_infos;
    // The first function supplies the read lock that infoRefNoLock relies on, and m_mutex follows
    // it, the same order as in the slots. The keeper is captured as a shared pointer and stays
    // alive, but this object is captured as a plain pointer, so the pass has to end before the
    // object does.
    m_resetPass.start([infos] { return infos->readLock(); },
                      [this, infos, nonFinished = std::move(nonFinished)] {
                          QMutexLocker lock(&m_mutex);
                          for (qint64 id : nonFinished) {
                              const auto ref = infos->infoRefNoLock(id);
                              // Downloads that are already final are left out, so a reset by
                              // itself adds no codes.
                              if (!ref.isNull() && !ref.info()->isFinalDownload())
                                  m_pending.insert(id);
                          }
                      });
}

void DownloadsFileSystemsAutomaticReportKeeper::reportSubmitted()
{
    m_resetPass.wait();
    QMutexLocker lock(&m_mutex);
    if (m_codes.isEmpty())
        return;
    m_codes.clear();
    if (m_miscData)
        m_miscData->write(REPORT, serializeReport());
}

QByteArray DownloadsFileSystemsAutomaticReportKeeper::statsQuery()
{
    m_resetPass.wait();
    QMutexLocker lock(&m_mutex);
    loadReport();
    const QByteArray report = serializeReport();
    // Codes 2 and 5 give "fss=2,5" or "fss=5,2"; an empty set gives an empty array without the
    // key.
    return report.isEmpty() ? QByteArray() : "fss=" + report;
}
