#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWindow>
#include <QSet>
#include <QSharedPointer>
#include <QStringList>
#include <QThread>
#include <QUrl>

#include "app/qt/qtabstractcomplexmodule.h"
#include "apppendingdownloadsrequests.h"
#include "qt/misc/qttasksspeedstracker.h"

class AbstractDownloadsModules;
class AbstractIncomingDownloadsProcessor;
class AppRemoteBackendClientModule;
class AppRemoteBackendServerCoreModule;
class AppRemoteBackendServerModule;
class AppRemoteFrontendServerModule;
class AbstractDownloadsMergeOptionsChooser;
class UnitedDownloadsMergeOptionsChooser;
class IncomingDownloadsModule;
class UiFrontendIncomingDownloadsModule;
class AppAbstractUiBackendModule;
class AppAbstractUiFrontendModule;
class QtAppSystemNotificationsModule;
class AppUiCoreModule;
class AppUpdatesModule;
class AppAnalyticsModule;
class AppCore;
class AppCore2;
class AppCustomProtocolUrlTranslator;
class AppFullShutDownManager;
class AppNetworkCore;
class AppNetworkOnlineStateForcedChecker;
class AppPluginsModule;
class AppQmlModule;
class AppSingleInstanceManagerModule;
class CommonAppCoreHelper;
class ComplexNetworkCookiesProvider;
class CppQmlModule;
class DmCoreModule;
class QtAppAutoShutdownManager;
class QtAppTelemetryModule;
class QtAppDelayedShutdownManager;
class UwpApp;

// The root module of one run: builds every module of the program one after
// another, each once the modules it needs have started, and stops them in
// reverse. Holds what the application object reads after the event loop.
class AppModule : public QtAbstractComplexModule
{
    Q_OBJECT
public:
    AppModule(QtTasksSpeedsTracker::RunningTask startupTask, QSharedPointer<CommonAppCoreHelper> coreHelper,
              QSharedPointer<QtAppDelayedShutdownManager> delayedShutdownManager,
              QSharedPointer<QtAppAutoShutdownManager> autoShutdownManager, QThread* networkThread,
              QThread* miscThread, QObject* parent = nullptr);
    ~AppModule() override;

    void setStoreFeaturesHolder(UwpApp* holder) { m_storeFeatures = holder; }
    // The waiting window shown until the main window's first frame.
    void setStartupWindow(QWindow* window) { m_startupWindow = window; }

    bool wasMainWindowActive() const { return m_mainWindowWasActive; }
    bool isSelfTestRequested() const { return m_selfTestRequested; }
    bool isRemoteAppConnectRequested() const { return m_remoteAppConnectRequested; }
    QString requestedRemoteAppId() const { return m_requestedRemoteAppId; }
    bool isRunAgainRequested() const { return m_runAgainRequested; }
    // The exit code a start that ended early asks for (a messenger's).
    int requestedExitCode() const;
    // The names of the modules in the order they were added, in this run.
    QStringList addedModulesNames() const { return m_addedNames; }

    QSharedPointer<AppSingleInstanceManagerModule> singleInstanceModule() const { return m_singleInstance; }
    QSharedPointer<AppQmlModule> qmlModule() const { return m_qml; }
    QSharedPointer<CppQmlModule> cppQmlModule() const { return m_cppQml; }
    // Null until "AppCore2" has started.
    QSharedPointer<AppPluginsModule> pluginsModule() const { return m_plugins; }

    void addModuleNamed(QtAbstractModule* module, const char* name);

public slots:
    void createDownload(QUrl url);
    void createDownloads(QList<QUrl> urls);
    void shutdownAppWithConfirmation(QString reason);
    void shutdownAppWithoutConfirmation(QString reason);
    void launchSelfTest();
    void connectToRemoteApp(QString remoteId);
    void disconnectFromRemoteApp();
    void restartApp();
    void shutdownAppWithConfirmationByConnection();
    void shutdownAppWithoutConfirmationByConnection();
    void onModuleInitializeRunningDirectConnection(bool running, bool initializing);

protected:
    void initializeSelfBefore(bool init) override;
    void initializeSelfAfter(bool init) override;
    void onModuleInitializeRunning(bool running, bool initializing) override;

    // The processor of "UiFrontendIncomingDownloads"; none while that module
    // is not built in this program.
    virtual AbstractIncomingDownloadsProcessor* incomingDownloadsProcessor() const;

private:
    void onModuleInitialized(QtAbstractModule* module, const QString& name);
    bool isInitialized(const char* name) const;
    // Creates the placeholder of a module this program does not build yet.
    void addPlaceholder(const char* name, QThread* thread = nullptr);
    void keep(const QString& name, const QSharedPointer<QtAbstractModule>& module, QThread* thread);
    void createModulesAfterAppCore();
    void createMiscUi();
    void createEngine();
    // The engine servers of this process, when it serves its engine.
    void createEngineServers();
    // Its first write of the list's state waits for the disk, in the engine's thread.
    void createBackendTelemetry();
    bool windowComesFirst() const;
    // What the start held back for the window's first page: once it is shown.
    void releaseHeldStartPasses();
    bool servesLocalSockets() const;
    // The connection to an engine in another local process.
    void createLocalSocketsClient();
    void createRemoteControlClient();
    void wireRemoteControlClient();
    void joinChooser(const QSharedPointer<UnitedDownloadsMergeOptionsChooser>& united,
                     const QSharedPointer<AbstractDownloadsMergeOptionsChooser>& chooser);
    // What the rest of the program takes from the engine once it runs.
    void wireEngine();
    void wireSystemNotifications();
    void tryCreateUpdates();
    void tryCreateUpdatesImitation();
    void connectUpdatesParcel();
    void handStatisticsToOnlineChecker();
    void tryCreateCppQml();
    void createTelemetry();
    QSharedPointer<QtAppTelemetryModule> telemetryModule() const;
    void removeHotReplacedFilesIfRequired();
    void resetFinishedPrioritiesOnce();
    void finishDeinitialization();
    // Hides the waiting window once the main window drew its first frame.
    void replaceStartupWindow();
    void hideStartupWindow();

    QtTasksSpeedsTracker::RunningTask m_startupContext;
    QSharedPointer<CommonAppCoreHelper> m_coreHelper;
    QSharedPointer<QtAppDelayedShutdownManager> m_delayedShutdownManager;
    QSharedPointer<QtAppAutoShutdownManager> m_autoShutdownManager;
    QThread* m_networkThread;
    QThread* m_miscThread;
    UwpApp* m_storeFeatures = nullptr;
    QPointer<QWindow> m_startupWindow;
    QMetaObject::Connection m_startupWindowReplacement;

    QSharedPointer<AppSingleInstanceManagerModule> m_singleInstance;
    QSharedPointer<AppCore> m_appCore;
    QSharedPointer<AppAnalyticsModule> m_analytics;
    QSharedPointer<AppNetworkCore> m_networkCore;
    QSharedPointer<AbstractDownloadsModules> m_downloadsModules;
    QSharedPointer<AppCore2> m_appCore2;
    QSharedPointer<AppPluginsModule> m_plugins;
    QSharedPointer<DmCoreModule> m_dmCore;
    QSharedPointer<AppUpdatesModule> m_updates;
    QSharedPointer<AppAbstractUiBackendModule> m_uiBackend;
    QSharedPointer<AppRemoteBackendServerCoreModule> m_serverCore;
    QSharedPointer<AppRemoteBackendServerModule> m_localSocketsServer;
    QSharedPointer<AppRemoteBackendClientModule> m_localSocketsClient;
    QSharedPointer<AppAbstractUiFrontendModule> m_uiFrontend;
    QSharedPointer<QtAppSystemNotificationsModule> m_systemNotifications;
    QSharedPointer<AppUiCoreModule> m_uiCore;
    QSharedPointer<IncomingDownloadsModule> m_incomingDownloads;
    QSharedPointer<UiFrontendIncomingDownloadsModule> m_uiIncomingDownloads;
    QSharedPointer<AppRemoteFrontendServerModule> m_frontendServer;
    QSharedPointer<CppQmlModule> m_cppQml;
    QSharedPointer<AppQmlModule> m_qml;
    QSharedPointer<ComplexNetworkCookiesProvider> m_cookiesProvider;
    QSharedPointer<AppNetworkOnlineStateForcedChecker> m_onlineStateChecker;
    QSharedPointer<AppCustomProtocolUrlTranslator> m_urlTranslator;
    QSharedPointer<AppFullShutDownManager> m_fullShutdownManager;
    // The chooser the user interface's own joins, and those joined to others.
    QWeakPointer<UnitedDownloadsMergeOptionsChooser> m_uiMergeOptionsChooser;
    QList<QPair<QWeakPointer<UnitedDownloadsMergeOptionsChooser>, QSharedPointer<AbstractDownloadsMergeOptionsChooser>>>
        m_joinedChoosers;
    QList<QSharedPointer<QObject>> m_engineMainThreadServices;
    // Every module of this run by its name, in creation order for the release.
    QHash<QString, QSharedPointer<QtAbstractModule>> m_byName;
    QList<QSharedPointer<QtAbstractModule>> m_created;

    QHash<QtAbstractModule*, QString> m_modulesNames;
    QStringList m_addedNames;
    QSet<QtAbstractModule*> m_initializedModules;
    QtTasksSpeedsTracker::RunningTask m_startupTask;
    AppPendingDownloadsRequests m_pendingDownloadsRequests;
    QString m_pendingShutdownReason;
    bool m_askingQuitConfirmation = false;
    bool m_mainWindowWasActive = false;
    bool m_selfTestRequested = false;
    bool m_remoteAppConnectRequested = false;
    QString m_requestedRemoteAppId;
    bool m_runAgainRequested = false;
    bool m_osStorageEventsDelivered = false;
    bool m_startPassesReleased = false;
    int m_requestedExitCode = 0;
};
