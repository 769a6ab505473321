/*
 * Runs the start and the stop of the download engine in the module's own thread. A start builds
 * everything within the call. A stop blocks new commands, holds back the automatic start and then
 * either ends at once or waits, and the wait ends with the pack's report that nothing runs or with
 * the time limit, whichever comes first. All ways out of a stop meet in finishStop(), which
 * releases the objects and reports the end. Two further methods serve a started engine: one lets a
 * held automatic start go, the other resets priorities of finished downloads.
 */
#include "engine/dmcoredownloadsmodule.h"

#include <QThread>
#include <algorithm>
#include <utility>
#include <QTimer>

#include "app/qt/qtqobjectstracker.h"
#include "inet/qt/download/abstractdownloadsmodulestools.h"
#include "inet/qt/download/abstractdownloadspack.h"
#include "inet/qt/download/manager/downloadsmanagerdownloadsinfoschanger.h"
#include "inet/qt/download/manager/abstractdownloadinfochanger.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsmanager.h"
#include "inet/qt/download/manager/abstractdownloadssortedpersistentinfos.h"
#include "inet/qt/download/services/abstractdownloadsautostartpreventer.h"
#include "inet/qt/download/services/abstractdownloadsfileexistsactionrequiredmanager.h"
#include "qtapplogstream.h"

// Only stores what it is given. The engine's objects are made later, in initialize(true), which
// leaves the caller time to move the module to its thread.
DmCoreDownloadsModule::DmCoreDownloadsModule(
    QWeakPointer<MultiThreadedSqlDatabaseManager> db, QWeakPointer<QtAppAbstractSettingsManager> settings,
    QWeakPointer<IdCounter> nextDownloadId, QWeakPointer<AbstractDownloadsModulesTools> modulesTools,
    QWeakPointer<AbstractNetworkAccessChief> networkAccessChief, QWeakPointer<QtNetworkInformation> networkInformation,
    QSharedPointer<QtOsAutomaticSleepPrevent> osSleepPreventer,
    QSharedPointer<QtTwoWayNetworkAuthRequestor> networkAuthRequestor,
    QSharedPointer<QtTwoWayIgnoreSslCertificateErrorsRequestor> ignoreSslErrorsRequestor,
    QSharedPointer<QtFileOpsThreadsManager> fileOpsThreadsManager,
    QSharedPointer<ItemsPreviewsKeeperInSqlDb> itemsPreviewsKeeper, QSharedPointer<DownloadsSimpleFactory> downloadsFactory,
    QSharedPointer<QtFfmpegVideoFileThumbnailExtractor2> videoThumbnailExtractor,
    QWeakPointer<QtAbstractBatteryInfo> batteryInfo, QWeakPointer<QtAbstractNetworkStatus> networkStatus, QSize iconSize,
    QSize previewSize, QSharedPointer<AbstractAppStartScheduler> appStartScheduler,
    QSharedPointer<AbstractCustomProtocolUrlTranslator> customProtocolUrlTranslator,
    QSharedPointer<PortablePathsMapper> pathsMapper, QSharedPointer<QtAppLastShutDownTimeManager> lastShutDownTimeManager,
    QUrl errorsReportUrl, QWeakPointer<QtNetworkOnlineStateForcedChecker> onlineStateForcedChecker,
    QSharedPointer<QtForbiddenStoragesManager> forbiddenStoragesManager, QSharedPointer<QtStoragesMonitor> storagesMonitor,
    QSharedPointer<AbstractUrlChecker> urlChecker, QSharedPointer<AbstractDownloadsModules> downloadsModules,
    QWeakPointer<QtAbstractAnalytics> analytics, QSharedPointer<QtAppMiscDataKeeper> miscData,
    QSharedPointer<QtAppSystemDefaultUserAgentManager> systemDefaultUserAgentManager, QObject* parent)
    : QtAbstractModule(parent),
      m_db(std::move(db)),
      m_settings(std::move(settings)),
      m_nextDownloadId(std::move(nextDownloadId)),
      m_modulesTools(std::move(modulesTools)),
      m_networkAccessChief(std::move(networkAccessChief)),
      m_networkInformation(std::move(networkInformation)),
      m_osSleepPreventer(std::move(osSleepPreventer)),
      m_networkAuthRequestor(std::move(networkAuthRequestor)),
      m_ignoreSslErrorsRequestor(std::move(ignoreSslErrorsRequestor)),
      m_fileOpsThreadsManager(std::move(fileOpsThreadsManager)),
      m_itemsPreviewsKeeper(std::move(itemsPreviewsKeeper)),
      m_downloadsFactory(std::move(downloadsFactory)),
      m_videoThumbnailExtractor(std::move(videoThumbnailExtractor)),
      m_batteryInfo(std::move(batteryInfo)),
      m_networkStatus(std::move(networkStatus)),
      m_iconSize(iconSize),
      m_previewSize(previewSize),
      m_appStartScheduler(std::move(appStartScheduler)),
      m_customProtocolUrlTranslator(std::move(customProtocolUrlTranslator)),
      m_pathsMapper(std::move(pathsMapper)),
      m_lastShutDownTimeManager(std::move(lastShutDownTimeManager)),
      m_errorsReportUrl(std::move(errorsReportUrl)),
      m_onlineStateForcedChecker(std::move(onlineStateForcedChecker)),
      m_forbiddenStoragesManager(std::move(forbiddenStoragesManager)),
      m_storagesMonitor(std::move(storagesMonitor)),
      m_urlChecker(std::move(urlChecker)),
      m_downloadsModules(std::move(downloadsModules)),
      m_analytics(std::move(analytics)),
      m_miscData(std::move(miscData)),
      m_systemDefaultUserAgentManager(std::move(systemDefaultUserAgentManager))
{
}

// Does not stop the engine: waiting for downloads is the work of initialize(false), which has to
// be finished before the module is destroyed.
DmCoreDownloadsModule::~DmCoreDownloadsModule() = default;

void DmCoreDownloadsModule::initialize(bool init)
{
    // From another thread the call is queued and returns before anything has happened; it needs
    // the event loop of the module's thread.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, init] { initialize(init); });
        return;
    }
    // A start while a stop waits, or a second stop, changes nothing.
    if (isInitializeRunning())
        return;
    // Stays set during the whole wait of a stop, until finishStop() clears it, and so makes the
    // guard above turn other calls away.
    setInitializeRunning(true, init);
    OMX_LOG_DEFAULT << "[DmCoreDownloadsModule]: initialize(" << int(init) << ") started";
    if (init) {
        build();
        OMX_LOG_DEFAULT << "[DmCoreDownloadsModule]: initialize(" << 1 << ") finished";
        setInitializeRunning(false, true);
        return;
    }
    stop();
}

void DmCoreDownloadsModule::stop()
{
    // A stop of an engine that was not started still goes through finishStop(), so that whoever
    // waits for the end is told of it.
    if (!m_downloadsManager) {
        finishStop();
        return;
    }
    m_downloadsManager->setCommandsBlocked(true);
    // Seen before the preventer: while automatic start is on, holding it back
    // stops the downloads within the call, and the stop must still wait for
    // their report.
    const QSharedPointer<AbstractDownloadsPack> pack = m_downloadsManager->pack();
    const bool running = pack && pack->isRunning();
    if (running) {
        m_stopping = true;
        // Queued for a reason: if the last download stops inside setEnabled(true) below, a direct
        // call would run finishStop() at once, releasing the manager that the rest of this method
        // still uses. Queued, the report arrives after stop() has returned, with the timer already
        // made.
        connect(pack.data(), &AbstractNetworkConsumerWithExtraTasks::running, this,
                &DmCoreDownloadsModule::onDownloadsRunning, Qt::QueuedConnection);
    }
    // Without this a download stopped below could be started again by the automatic start.
    if (m_autoStartPreventer)
        m_autoStartPreventer->setEnabled(true);
    // Done before the branch below, so that open requests are ended also when no download runs.
    if (m_fileExistsActionRequiredManager)
        m_fileExistsActionRequiredManager->abortAll();
    // With nothing running no report would come, and waiting for one would last until the time
    // limit.
    if (!running) {
        finishStop();
        return;
    }
    OMX_LOG_DEFAULT << "[DmCoreDownloadsModule]: waiting for the downloads to stop...";
    // Started before the downloads are told to stop, so that the time they take to react counts
    // towards the limit.
    m_stopLimitTimer = new QTimer(this);
    m_stopLimitTimer->setSingleShot(true);
    connect(m_stopLimitTimer, &QTimer::timeout, this, &DmCoreDownloadsModule::onStopTimeLimitReached);
    m_stopLimitTimer->start(m_stopTimeLimit);
    m_downloadsManager->stopAllDownloads();
}

void DmCoreDownloadsModule::onDownloadsRunning(bool isRunning)
{
    // A report that something runs does not end the wait. m_stopping is tested because a report
    // queued earlier can still be delivered after the time limit has finished the stop.
    if (!isRunning && m_stopping)
        finishStop();
}

void DmCoreDownloadsModule::onStopTimeLimitReached()
{
    if (!m_stopping)
        return;
    QList<qint64> running;
    if (m_downloadsManager && m_downloadsManager->pack()) {
        const QSet<qint64> ids = m_downloadsManager->pack()->runningDownloadsIds();
        running = QList<qint64>(ids.cbegin(), ids.cend());
        // A QSet has no fixed order; sorted, running downloads 12 and 7 are logged as "7, 12".
        std::sort(running.begin(), running.end());
    }
    QStringList ids;
    for (qint64 id : std::as_const(running))
        ids.append(QString::number(id));
    OMX_LOG(1, 0x1) << "[DmCoreDownloadsModule]: WARNING: the downloads did not stop within "
                    << qint64(m_stopTimeLimit.count()) << " ms; still running: " << ids.join(QLatin1String(", "));
    // The stop goes on although downloads are still running: the limit bounds the wait, and the
    // warning above is the trace it leaves.
    finishStop();
}

void DmCoreDownloadsModule::finishStop()
{
    m_stopping = false;
    // Before releaseMembers(), while the pack can still be reached through the manager.
    if (m_downloadsManager && m_downloadsManager->pack())
        disconnect(m_downloadsManager->pack().data(), nullptr, this, nullptr);
    // Null when the stop did not have to wait; delete then does nothing.
    delete m_stopLimitTimer;
    m_stopLimitTimer = nullptr;
    releaseMembers();
    OMX_LOG_DEFAULT << "[DmCoreDownloadsModule]: initialize(" << 0 << ") finished";
    // Last, because it lifts the guard in initialize(): a new start must not meet members that are
    // still to be released.
    setInitializeRunning(false, false);
}

void DmCoreDownloadsModule::releaseAutoStart()
{
    // The exchange takes the flag down in the same step, so a second call does nothing. The flag
    // goes down even if there is no preventer. There is no change of thread here, so the call
    // belongs in the module's thread.
    if (!std::exchange(m_autoStartHeldAtStart, false) || !m_autoStartPreventer)
        return;
    // The sorted list is let go before the automatic start, whose hold ends last.
    if (m_sortedInfos)
        m_sortedInfos->releaseFirstBuild();
    OMX_LOG_DEFAULT << "[DmCoreDownloadsModule]: the automatic start begins";
    m_autoStartPreventer->setHeld(false);
}

void DmCoreDownloadsModule::resetAllFinishedDownloadsPriorities()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, &DmCoreDownloadsModule::resetAllFinishedDownloadsPriorities);
        return;
    }
    // Both are missing before the start, and the call then has no effect.
    if (!m_infosKeeper || !m_infosChanger)
        return;
    // The target is whatever priority a newly made info has, so a changed default is followed here
    // without an edit.
    const int resetPriority = AbstractDownloadPersistentInfo().priority;
    // A list of ids taken before the lock: a download removed since then is found as null below
    // and skipped.
    const QList<qint64> ids = m_infosKeeper->ids();
    auto lock = m_infosKeeper->readLock();
    for (qint64 id : ids) {
        const AbstractDownloadPersistentInfo* info = m_infosKeeper->findNoLock(id);
        if (!info || !info->isFinishedFinalDownload())
            continue;
        // Already reset and nothing below it: a changer, an object made per
        // download, would change nothing, at every start over every one.
        if (info->priority == resetPriority && info->rarelySet->childrenDownloadsIds.isEmpty())
            continue;
        // The changer takes the keeper's write lock.
        lock.reset();
        // With the lock given up, info may no longer be read; the next turn looks its own up
        // again. A download without a changer is passed over.
        if (const auto changer = m_infosChanger->downloadInfoChanger(id))
            changer->updateWith(AbstractDownloadPersistentInfo(), AbstractDownloadPersistentInfo::Priority, BfumSet);
        // Taken again before the next turn, as findNoLock() relies on the caller's lock.
        lock = m_infosKeeper->readLock();
    }
}
