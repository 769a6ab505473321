/*
 * Declares the module that keeps the dependencies of the download engine and creates its two
 * submodules from them during the start. The owner constructs it, sets the two optional start
 * settings, and then leaves the start and stop to the base class, which calls the protected
 * overrides. The private handlers run between the submodules' starts, each using what the module
 * just started has made. The same object can be started again after a stop, since the dependencies
 * and settings stay while the submodules are dropped.
 */
#pragma once

#include <QJsonObject>
#include <QSharedPointer>
#include <QSize>
#include <QUrl>
#include <QWeakPointer>
#include <atomic>
#include <functional>

#include "app/qt/qtabstractcomplexmodule.h"

// Names are enough here, because the header only holds pointers to these types. Code that reaches
// into m_downloadsModule or m_miscDiskTasksModule has to include their headers itself.
class AbstractAppStartScheduler;
class AbstractCustomProtocolUrlTranslator;
class AbstractDownloadsModules;
class AbstractDownloadsModulesTools;
class AbstractNetworkAccessChief;
class AbstractUrlChecker;
class DmCoreDownloadsModule;
class DmCoreMiscDiskTasksModule;
class DownloadsSimpleFactory;
class ItemsPreviewsKeeperInSqlDb;
class MultiThreadedSqlDatabaseManager;
class PortablePathsMapper;
class QtAbstractAnalytics;
class QtAbstractBatteryInfo;
class QtAbstractNetworkStatus;
class QtAppAbstractSettingsManager;
class QtAppLastShutDownTimeManager;
class QtAppMiscDataKeeper;
class QtAppSystemDefaultUserAgentManager;
class QtEasyFileSystemWatcher;
class QtFfmpegManager;
class QtFfmpegVideoFileThumbnailExtractor2;
class QtFileOpsThreadsManager;
class QtForbiddenStoragesManager;
class QtKnownAntivirusesManager;
class QtMountedStoragesRefresher;
class QtNetworkInformation;
class QtNetworkOnlineStateForcedChecker;
class QtOsAutomaticSleepPrevent;
class QtStoragesMonitor;
class QtTwoWayIgnoreSslCertificateErrorsRequestor;
class QtTwoWayNetworkAuthRequestor;

// The whole download engine as the module "DmCore" of the Network thread: the
// object graph first, then the disk tasks in a file-operations thread;
// stopped in the reverse order. Others read m_downloadsModule and
// m_miscDiskTasksModule only between the end of the start and the stop.
class DmCoreModule : public QtAbstractComplexModule
{
    Q_OBJECT
public:
    using IdCounter = std::atomic<qint64>;

    // Shared pointers keep their object alive at least as long as this module. Weak ones leave the
    // lifetime to the owner outside, so that owner has to keep the object until the start has used
    // it; an expired one turns into null.
    DmCoreModule(QString appFolderName, QString appDisplayName, QWeakPointer<MultiThreadedSqlDatabaseManager> db,
                 QWeakPointer<QtAppAbstractSettingsManager> settings, QWeakPointer<IdCounter> nextDownloadId,
                 QWeakPointer<AbstractDownloadsModulesTools> modulesTools,
                 QWeakPointer<AbstractNetworkAccessChief> networkAccessChief,
                 QWeakPointer<QtNetworkInformation> networkInformation,
                 QSharedPointer<QtOsAutomaticSleepPrevent> osSleepPreventer,
                 QSharedPointer<QtTwoWayNetworkAuthRequestor> networkAuthRequestor,
                 QSharedPointer<QtTwoWayIgnoreSslCertificateErrorsRequestor> ignoreSslErrorsRequestor,
                 QWeakPointer<QtFileOpsThreadsManager> fileOpsThreadsManager,
                 QWeakPointer<ItemsPreviewsKeeperInSqlDb> itemsPreviewsKeeper,
                 QWeakPointer<DownloadsSimpleFactory> downloadsFactory, QWeakPointer<QtFfmpegManager> ffmpegManager,
                 QWeakPointer<QtFfmpegVideoFileThumbnailExtractor2> videoThumbnailExtractor,
                 QWeakPointer<QtAbstractBatteryInfo> batteryInfo, QWeakPointer<QtAbstractNetworkStatus> networkStatus,
                 QWeakPointer<QtMountedStoragesRefresher> storagesRefresher, QSize iconSize, QSize previewSize,
                 QSharedPointer<QtKnownAntivirusesManager> knownAntivirusesManager,
                 QSharedPointer<AbstractAppStartScheduler> appStartScheduler,
                 QSharedPointer<AbstractCustomProtocolUrlTranslator> customProtocolUrlTranslator,
                 QSharedPointer<PortablePathsMapper> pathsMapper,
                 QSharedPointer<QtAppLastShutDownTimeManager> lastShutDownTimeManager, QUrl errorsReportUrl,
                 QSharedPointer<QtStoragesMonitor> storagesMonitor, QSharedPointer<QtEasyFileSystemWatcher> fileSystemWatcher,
                 QWeakPointer<QtNetworkOnlineStateForcedChecker> onlineStateForcedChecker,
                 QSharedPointer<QtForbiddenStoragesManager> forbiddenStoragesManager,
                 QSharedPointer<AbstractUrlChecker> urlChecker, QSharedPointer<AbstractDownloadsModules> downloadsModules,
                 QWeakPointer<QtAbstractAnalytics> analytics, QSharedPointer<QtAppMiscDataKeeper> miscData,
                 QSharedPointer<QtAppSystemDefaultUserAgentManager> systemDefaultUserAgentManager,
                 QObject* parent = nullptr);
    ~DmCoreModule() override;

    // Tells the maker's own service hosts, which the program knows and the
    // engine does not; without it no URL is one. Set before the start.
    using ServiceHostCheck = std::function<bool(const QUrl&)>;
    // The check is copied into the downloads module when the start creates it, so a change made
    // after that takes effect only with the next start.
    void setServiceHostCheck(ServiceHostCheck check) { m_serviceHostCheck = std::move(check); }
    // Set before the start: the automatic start and the missing files' first
    // pass over every download wait for releaseStartPasses(), so that a window
    // shows its list first.
    void setStartPassesHeldAtStart(bool held) { m_startPassesHeldAtStart = held; }
    // Ends that hold; from any thread, nothing otherwise.
    void releaseStartPasses();

    // Created in initializeSelfBefore(true) and reset in initializeSelfAfter(false); null before
    // and after. A copy of this pointer held elsewhere keeps the module alive past the stop.
    QSharedPointer<DmCoreDownloadsModule> m_downloadsModule;
    // Created only after the downloads module has started well, so it can be null while
    // m_downloadsModule is set. It may live in another thread than this object, which matters for
    // every direct call into it.
    QSharedPointer<DmCoreMiscDiskTasksModule> m_miscDiskTasksModule;

signals:
    // The pointer is not const, so a directly connected slot can change the object during the
    // emission. A queued slot would run only after the emission has returned, when the pointer may
    // no longer be valid.
    void aboutToSendDownloadErrorReport(qlonglong downloadId, QJsonObject* json);

protected:
    // The start creates and adds the downloads module here, before any submodule runs.
    void initializeSelfBefore(bool init) override;
    // The stop drops both submodules here; after a start there is nothing left to do but report
    // the end.
    void initializeSelfAfter(bool init) override;

protected slots:
    // Watches the submodules' progress and calls one of the two private handlers below after a
    // successful start, before passing the event on to the base class.
    void onModuleInitializeRunning(bool running, bool initializing) override;

private:
    // Adds the disk tasks module to the running start, so the base class meets it as the next one.
    void onDownloadsModuleStarted();
    // Connects objects of both modules, and so can run only when the second has started too.
    void onDiskTasksModuleStarted();

    // Both names go to the disk tasks module alone.
    QString m_appFolderName;
    QString m_appDisplayName;
    QWeakPointer<MultiThreadedSqlDatabaseManager> m_db;
    // Handed weak to the downloads module but as a strong reference to the disk tasks module.
    QWeakPointer<QtAppAbstractSettingsManager> m_settings;
    // An atomic counter owned outside and reached through a weak pointer, so other holders can
    // draw ids from the same sequence without a lock.
    QWeakPointer<IdCounter> m_nextDownloadId;
    QWeakPointer<AbstractDownloadsModulesTools> m_modulesTools;
    QWeakPointer<AbstractNetworkAccessChief> m_networkAccessChief;
    QWeakPointer<QtNetworkInformation> m_networkInformation;
    QSharedPointer<QtOsAutomaticSleepPrevent> m_osSleepPreventer;
    QSharedPointer<QtTwoWayNetworkAuthRequestor> m_networkAuthRequestor;
    QSharedPointer<QtTwoWayIgnoreSslCertificateErrorsRequestor> m_ignoreSslErrorsRequestor;
    // Serves both modules, and also supplies the thread the disk tasks module is moved to.
    QWeakPointer<QtFileOpsThreadsManager> m_fileOpsThreadsManager;
    QWeakPointer<ItemsPreviewsKeeperInSqlDb> m_itemsPreviewsKeeper;
    QWeakPointer<DownloadsSimpleFactory> m_downloadsFactory;
    QWeakPointer<QtFfmpegManager> m_ffmpegManager;
    QWeakPointer<QtFfmpegVideoFileThumbnailExtractor2> m_videoThumbnailExtractor;
    QWeakPointer<QtAbstractBatteryInfo> m_batteryInfo;
    QWeakPointer<QtAbstractNetworkStatus> m_networkStatus;
    // Used once per start, to register the switch for the periodic refresh of storages.
    QWeakPointer<QtMountedStoragesRefresher> m_storagesRefresher;
    QSize m_iconSize;
    QSize m_previewSize;
    QSharedPointer<QtKnownAntivirusesManager> m_knownAntivirusesManager;
    QSharedPointer<AbstractAppStartScheduler> m_appStartScheduler;
    QSharedPointer<AbstractCustomProtocolUrlTranslator> m_customProtocolUrlTranslator;
    // Shared by both submodules, as is m_storagesMonitor, so they work with the same objects.
    QSharedPointer<PortablePathsMapper> m_pathsMapper;
    QSharedPointer<QtAppLastShutDownTimeManager> m_lastShutDownTimeManager;
    QUrl m_errorsReportUrl;
    QSharedPointer<QtStoragesMonitor> m_storagesMonitor;
    // Goes to the disk tasks module only, like m_ffmpegManager and m_knownAntivirusesManager.
    QSharedPointer<QtEasyFileSystemWatcher> m_fileSystemWatcher;
    QWeakPointer<QtNetworkOnlineStateForcedChecker> m_onlineStateForcedChecker;
    QSharedPointer<QtForbiddenStoragesManager> m_forbiddenStoragesManager;
    QSharedPointer<AbstractUrlChecker> m_urlChecker;
    QSharedPointer<AbstractDownloadsModules> m_downloadsModules;
    QWeakPointer<QtAbstractAnalytics> m_analytics;
    QSharedPointer<QtAppMiscDataKeeper> m_miscData;
    QSharedPointer<QtAppSystemDefaultUserAgentManager> m_systemDefaultUserAgentManager;
    // Empty unless setServiceHostCheck was called, and handed on even then.
    ServiceHostCheck m_serviceHostCheck;
    // Read twice in a start, once for each submodule, so it must not change between the two. With
    // the default false neither pass is held. releaseStartPasses does not reset it, so a later
    // start holds the passes again.
    bool m_startPassesHeldAtStart = false;
};
