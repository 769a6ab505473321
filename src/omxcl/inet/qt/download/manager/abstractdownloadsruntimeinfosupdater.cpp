#include "inet/qt/download/manager/abstractdownloadsruntimeinfosupdater.h"

#include "data/qt/qtrunparts.h"
#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "qtapplogstream.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr quint64 LiveObjectRegisteredFlag = 0x1;
constexpr quint64 PerformingFilesOperationsFlag = 0x100;

// Below this many records the pass stays on one thread: a thread's start
// costs more than it saves.
constexpr qsizetype s_masksOnTwoThreadsFrom = 8192;

// With `onTwoThreads`, a large pass is made in two halves: for a pass its
// caller waits for, not one already beside the caller's other work.
QList<std::pair<qint64, qint64>> masksOfAllNoLock(const AbstractDownloadsInfosKeeper& infos, bool onTwoThreads)
{
    std::vector<std::pair<qint64, const AbstractDownloadPersistentInfo*>> records;
    records.reserve(size_t(infos.countNoLock()));
    infos.forEachInfoNoLock([&records](qint64 id, const AbstractDownloadsInfosKeeper::InfoPtr& info,
                                       const QSharedPointer<QReadWriteLock>&) { records.push_back({id, info.data()}); });
    QList<std::pair<qint64, qint64>> masks(qsizetype(records.size()));
    // Most of the pass waits for the scattered records' files: two halves on
    // two processors, each sorted, then merged. One announcement for the whole
    // pass, not one per record; the keeper keeps held-back ids sorted, so
    // ascending ids are appended, not inserted.
    const size_t parts = onTwoThreads && masks.size() >= s_masksOnTwoThreadsFrom ? 2 : 1;
    std::pair<qint64, qint64>* out = masks.data();
    qtRunInParts(records.size(), parts, [&records, out](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            if (i + 8 < end)
                __builtin_prefetch(records[i + 8].second);
            out[i] = {records[i].first, records[i].second->filesTypesMask(true, true)};
        }
        std::sort(out + begin, out + end);
    });
    if (parts == 2)
        std::inplace_merge(out, out + records.size() / 2, out + records.size());
    return masks;
}

} // namespace

AbstractDownloadsRunTimeInfosUpdater::AbstractDownloadsRunTimeInfosUpdater(
    QSharedPointer<AbstractDownloadsInfosKeeper> infos,
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos, QObject* parent)
    : QObject(parent), m_infos(std::move(infos)), m_runTimeInfos(std::move(runTimeInfos))
{
    connect(m_infos.data(), &AbstractDownloadsInfosKeeper::changed, this,
            &AbstractDownloadsRunTimeInfosUpdater::onInfosChanged);
    connect(m_infos.data(), &AbstractDownloadsInfosKeeper::reseted, this,
            &AbstractDownloadsRunTimeInfosUpdater::onInfosReseted);
    if (!m_infos->isEmpty())
        onInfosReseted();
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &AbstractDownloadsRunTimeInfosUpdater::refresh);
}

AbstractDownloadsRunTimeInfosUpdater::~AbstractDownloadsRunTimeInfosUpdater() = default;

void AbstractDownloadsRunTimeInfosUpdater::setTicksByHand(bool byHand)
{
    m_ticksByHand = byHand;
    if (byHand)
        m_timer->stop();
    else
        followRunning();
}

void AbstractDownloadsRunTimeInfosUpdater::followRunning()
{
    // A tick refreshes the running downloads only: with none it woke the
    // engine's thread once a second for nothing.
    if (m_ticksByHand)
        return;
    if (m_runningIds.isEmpty())
        m_timer->stop();
    else if (!m_timer->isActive())
        m_timer->start();
}

AbstractDownloadLiveState AbstractDownloadsRunTimeInfosUpdater::snapshot(AbstractDownload& download)
{
    AbstractDownloadLiveState live;
    live.running = download.isRunning();
    if (live.running) {
        live.stopping = download.isStopping();
        live.downloadSpeed = download.speed(NetworkTrafficDirection::Download, false);
        live.uploadSpeed = download.speed(NetworkTrafficDirection::Upload, false);
        live.payloadDownloadSpeed = download.speed(NetworkTrafficDirection::Download, true);
        live.payloadUploadSpeed = download.speed(NetworkTrafficDirection::Upload, true);
        live.tasks = download.currentTasks();
        live.tasksProgress = download.tasksProgress();
        live.connections = download.connectionsMap();
    }
    live.details = download.details();
    return live;
}

void AbstractDownloadsRunTimeInfosUpdater::registerDownload(AbstractDownload* d, bool doRegister)
{
    if (!d)
        return;
    const qint64 id = d->id();
    if (doRegister) {
        m_downloads.insert(id, d);
        if (d->isRunning()) {
            m_runningIds.insert(id);
            followRunning();
        }
        // Once per download; named by the connection, since sender() walks every
        // sender of this object, thousands of downloads each time.
        disconnect(d, nullptr, this, nullptr);
        connect(d, &AbstractDownload::running, this, [this, d](bool running) { onDownloadRunning(d, running); });
        connect(d, &AbstractDownload::performingFilesOperations, this,
                [this, d](bool performing) { onDownloadPerformingFilesOperations(d, performing); });
        connect(d, &AbstractDownload::stopping, this, [this, d] { onDownloadStopping(d); });
        connect(d, &AbstractDownload::tasksChanged, this, [this, d] {
            if (m_runningIds.contains(d->id()))
                storeSnapshot(*d);
        });
        storeSnapshot(*d);
        m_runTimeInfos->changeFlags(id, LiveObjectRegisteredFlag, BfumAdd, false);
    } else {
        disconnect(d, nullptr, this, nullptr);
        m_downloads.remove(id);
        if (m_runningIds.remove(id))
            followRunning();
        m_runTimeInfos->setLiveInfo(id, AbstractDownloadLiveState());
        m_runTimeInfos->changeFlags(id, LiveObjectRegisteredFlag, BfumClear, false);
    }
}

void AbstractDownloadsRunTimeInfosUpdater::storeSnapshot(AbstractDownload& download)
{
    m_runTimeInfos->setLiveInfo(download.id(), snapshot(download));
}

void AbstractDownloadsRunTimeInfosUpdater::onDownloadRunning(AbstractDownload* d, bool running)
{
    if (running != d->isRunning())
        return;
    const AbstractDownloadLiveState live = snapshot(*d);
    if (live.running)
        m_runningIds.insert(d->id());
    else
        m_runningIds.remove(d->id());
    followRunning();
    m_runTimeInfos->setLiveInfo(d->id(), live);
}

void AbstractDownloadsRunTimeInfosUpdater::onDownloadPerformingFilesOperations(AbstractDownload* d, bool performing)
{
    OMX_LOG(4, 0x1) << "[AbstractDownloadsRunTimeInfosUpdater]: " << d->id()
                    << " performing files op: " << (performing ? 1 : 0);
    m_runTimeInfos->updateFlags(d->id(), performing ? PerformingFilesOperationsFlag : 0,
                                PerformingFilesOperationsFlag);
}

void AbstractDownloadsRunTimeInfosUpdater::refresh()
{
    for (qint64 id : std::as_const(m_runningIds)) {
        if (AbstractDownload* d = m_downloads.value(id))
            storeSnapshot(*d);
    }
}

void AbstractDownloadsRunTimeInfosUpdater::onDownloadStopping(AbstractDownload* d)
{
    if (d->isStopping())
        storeSnapshot(*d);
}

void AbstractDownloadsRunTimeInfosUpdater::onInfosChanged(QList<qint64> ids)
{
    updateFilesTypes(ids);
}

void AbstractDownloadsRunTimeInfosUpdater::onInfosReseted()
{
    // Held back (the engine's load), the masks of every download are taken
    // beside the reset's other passes and written as the span ends, into the
    // same one announcement.
    if (m_runTimeInfos->areNotificationsSuspended()) {
        const QSharedPointer<AbstractDownloadsInfosKeeper> infos = m_infos;
        auto masks = std::make_shared<QList<std::pair<qint64, qint64>>>();
        m_resetPass.start([infos] { return infos->readLock(); }, [infos, masks] { *masks = masksOfAllNoLock(*infos, false); });
        m_resetMasks = masks;
        m_runTimeInfos->writeBeforeResume([self = QPointer<AbstractDownloadsRunTimeInfosUpdater>(this)] {
            if (self)
                self->writeResetMasks();
        });
        return;
    }
    m_resetPass.wait();
    m_resetMasks.reset();
    QList<std::pair<qint64, qint64>> masks;
    {
        // The run-time keeper is written only after this lock is released.
        const auto locker = m_infos->readLock();
        masks = masksOfAllNoLock(*m_infos, true);
    }
    writeFilesTypes(std::move(masks));
}

void AbstractDownloadsRunTimeInfosUpdater::writeResetMasks()
{
    if (!m_resetMasks)
        return;
    m_resetPass.wait();
    QList<std::pair<qint64, qint64>> masks = std::move(*m_resetMasks);
    m_resetMasks.reset();
    writeFilesTypes(std::move(masks));
}

void AbstractDownloadsRunTimeInfosUpdater::updateFilesTypes(const QList<qint64>& ids)
{
    // A change after a reset is written after the reset's masks.
    writeResetMasks();
    QList<std::pair<qint64, qint64>> masks;
    {
        // The run-time keeper is written only after this lock is released.
        const auto locker = m_infos->readLock();
        masks.reserve(ids.size());
        for (qint64 id : ids) {
            const auto ref = m_infos->infoRefNoLock(id);
            if (!ref.isNull())
                masks.append({id, ref.info()->filesTypesMask(true, true)});
        }
    }
    {
        // Most record changes (progress, times, states) leave the types: the
        // keeper's held-back announcement around them costs two write locks.
        const auto lock = m_runTimeInfos->readLock();
        masks.removeIf([&](const std::pair<qint64, qint64>& mask) {
            const AbstractDownloadsRunTimeInfosKeeper::Info* info = m_runTimeInfos->findNoLock(mask.first, lock);
            return info && info->allFilesTypes == mask.second;
        });
    }
    std::sort(masks.begin(), masks.end());
    writeFilesTypes(std::move(masks));
}

void AbstractDownloadsRunTimeInfosUpdater::writeFilesTypes(QList<std::pair<qint64, qint64>> masks)
{
    if (masks.isEmpty())
        return;
    // One announcement for the whole list.
    m_runTimeInfos->suspendNotifications();
    m_runTimeInfos->setAllFilesTypes(masks);
    m_runTimeInfos->resumeNotifications();
}
