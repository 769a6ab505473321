// "UiFrontend" over an engine in another process: the real engine with its
// UI backend served on a real local socket, the backend client module on the
// other end, and the frontend module over that client.
#include <QAbstractItemModelTester>
#include <QStandardPaths>
#include <QTest>
#include <QtTest>

#include "appabstractuilxipcconnectedfrontendmodule.h"
#include "applaunchmode.h"
#include "appnetworkcore.h"
#include "appremotebackendclientlxipcprocessor.h"
#include "appremotebackendclientmodule.h"
#include "appremotebackendpartssourcesofengine.h"
#include "appremotebackendservercoremodule.h"
#include "appremotebackendservermodule.h"
#include "appremoteuifrontendsimpleasyncloadmanager.h"
#include "appsettings.h"
#include "appsettingsmanager.h"
#include "commonappcorehelper.h"
#include "inet/qt/download/abstractnewdownloadsrequestskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "lxipcuidownloadbuildandaddclient.h"
#include "lxipcuidownloadsmanagerclient.h"
#include "lxipcuidownloadstagsmanagerclient.h"
#include "lxipcuisoundnotificationsmanagerclient.h"
#include "manager/abstractuidownloadsmanager.h"
#include "models/abstractuidownloadsmodel.h"
#include "newdownloads/abstractuidownloadbuildandadd.h"
#include "newdownloads/abstractuinewdownloadsrequests.h"
#include "qt/network/qtcompositetwowaynetworkauthrequestor.h"
#include "qt/network/qttwowaynetworkauthrequestor.h"
#include "qtlocalserver.h"
#include "qtlocalsocket.h"
#include "remoteuidownloadbuildandadd.h"
#include "remoteuidownloadsmanager.h"
#include "remoteuidownloadstagsmanager.h"
#include "remoteuisoundnotificationsmanager.h"
#include "qt/preview/abstractitemspreviewsasyncprovider.h"
#include "settings/abstractuidownloadspowermanagement.h"
#include "settings/uirecentfoldersinmemory.h"
#include "threadsignalspy.h"
#include "trackers/abstractuidownloadsstats.h"
#include "uimodulesenginerig.h"

namespace {

// The process id keeps parallel runs apart and the counter keeps the tests of one run apart: in
// process 4321 the first name is lxipcfrontend-4321-1 and the second ends in -2.
QString frontendServerName()
{
    static int count = 0;
    return QStringLiteral("lxipcfrontend-%1-%2").arg(QCoreApplication::applicationPid()).arg(++count);
}

// The engine's side: its UI backend served under `name` once `serve()` ran.
struct FrontendEngineRig
{
    explicit FrontendEngineRig(QString serverName) : name(std::move(serverName)) {}
    ~FrontendEngineRig()
    {
        // The server goes down before the core it was built on, and its shutdown may still be
        // running when initialize(false) returns, hence the wait. Nothing is stopped here if
        // serve() never ran or the server failed to start.
        if (server && !server->initFailed(true)) {
            server->initialize(false);
            QTRY_VERIFY(!server->isInitializeRunning());
        }
        if (core)
            core->initialize(false);
    }
    // Kept apart from construction so that a test can have a running engine that nobody can reach
    // yet. False when the engine didn't start or the server module failed.
    bool serve()
    {
        if (!engine.started)
            return false;
        // The sources are collected from raw pointers into the engine, so the engine has to
        // outlive the core.
        core = QSharedPointer<AppRemoteBackendServerCoreModule>::create(remotePartsSourcesOf(
            engine.host->coreHelper().data(), engine.host->dmCore().data(), engine.backend.data(),
            engine.host->networkCore().data(), engine.host->downloadsModules()));
        core->initialize(true);
        server = QSharedPointer<AppRemoteBackendServerModule>::create(
            core, 0, false, false, QSharedPointer<QtLocalServer>::create(), QtSocketAddress(name), true, false,
            nullptr);
        server->initialize(true);
        return !server->initFailed(true);
    }

    QString name;
    // Declared before `core` and `server`: members are destroyed in reverse order, so the engine
    // goes last, after the objects that refer to it.
    UiModulesEngineRig engine;
    QSharedPointer<AppRemoteBackendServerCoreModule> core;
    QSharedPointer<AppRemoteBackendServerModule> server;
};

// The user interface's side: the client module (connect field 0, no launcher)
// and the frontend over it, made as the root module makes them.
struct FrontendOverClient
{
    // Doesn't wait for a connection and works with no server there at all. A test that needs the
    // engine's data has to wait for client->isReady() itself.
    FrontendOverClient(const FrontendEngineRig& rig, const QString& name)
    {
        client = QSharedPointer<AppRemoteBackendClientModule>::create(
            QSharedPointer<AppLaunchMode>::create(), QSharedPointer<QtLocalSocket>::create(), 0, false, false, true,
            false, QtSocketAddress(name), QThread::currentThread());
        client->initialize(true);
        loadManager = QSharedPointer<AppRemoteUiFrontendSimpleAsyncLoadManager>::create(client);
        const auto& host = *rig.engine.host;
        frontend = QSharedPointer<AppAbstractUiLxIpcConnectedFrontendModule>::create(
            host.coreHelper(), host.networkCore(), client, loadManager,
            AppUiIncomingDownloads{QSharedPointer<AbstractNewDownloadsRequestsKeeper>::create(),
                                   host.networkCore()->m_nextDownloadId});
    }
    ~FrontendOverClient()
    {
        // The frontend uses keepers, managers and settings that belong to the client, so it is
        // released before the client shuts down.
        frontend.reset();
        client->initialize(false);
    }

    QSharedPointer<AppRemoteBackendClientModule> client;
    QSharedPointer<AppRemoteUiFrontendSimpleAsyncLoadManager> loadManager;
    QSharedPointer<AppAbstractUiLxIpcConnectedFrontendModule> frontend;
};

// A download of a local file added through the engine's own creation path.
qint64 addEngineDownload(AppEngineHost& host, const QString& source, qint64 jobId, int createdBy)
{
    const auto& e = *host.dmCore()->m_downloadsModule;
    // Watches from before the job is created, so a fast add can't be missed.
    ThreadSignalSpy added(e.m_downloadsManager.data(), &AbstractDownloadsManager::added);
    host.runInNetworkThread([&] {
        auto* bna = e.m_buildAndAdd.data();
        // Building and adding are two steps: create() ends in built(), and only then can the job
        // be added. The connection is made before create() and is never removed, so the handler
        // for job 901 is still there when 902 is built; comparing the ids keeps it from adding 902
        // a second time.
        QObject::connect(bna, &AbstractDownloadBuildAndAdd::built, bna, [bna, jobId](qint64 job) {
            if (job == jobId)
                bna->add(job, true);
        });
        AbstractNewDownloadsRequestJob job;
        job.id = jobId;
        auto info = QSharedPointer<AbstractDownloadPersistentInfo>::create();
        info->source.url = QUrl::fromLocalFile(source);
        info->createdBy = createdBy;
        job.request.downloads.append(info);
        bna->create(job);
    });
    // Gives -1 when nothing was added within 20 seconds. The callers check for an id above zero,
    // so a timeout fails the test there.
    if (!QTest::qWaitFor([&] { return !added.isEmpty(); }, 20000))
        return -1;
    // The signal's first argument is a list of ids, and one job with one download gives one entry.
    // An empty list also ends as -1.
    return added.first().first().value<QList<qint64>>().value(0, -1);
}

// Settings are stored under the enumerator's name, so AppSettings::SortBy gives "SortBy".
QString sortKey(AppSettings::Setting setting)
{
    return QString::fromLatin1(QMetaEnum::fromType<AppSettings::Setting>().valueToKey(setting));
}

} // namespace

class TstLxIpcConnectedFrontend : public QObject
{
    Q_OBJECT
private slots:
    // Sends the standard locations to test directories, away from the user's own settings and
    // data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void frontsTheEngineThroughTheClientsObjects();
    void waitsForTheEngineBeforeItSorts();
    void authenticationQuestionsOfBothSides();
};

void TstLxIpcConnectedFrontend::frontsTheEngineThroughTheClientsObjects()
{
    const QString name = frontendServerName();
    FrontendEngineRig rig(name);
    QVERIFY(rig.serve());
    auto& host = *rig.engine.host;
    // One of the user's (createdBy 1) and one the program made for itself.
    const QDir sources(rig.engine.home.dir.filePath(QStringLiteral("sources")));
    // Creates the directory itself, along with missing parents; a QDir alone creates nothing.
    QVERIFY(sources.mkpath(QStringLiteral(".")));
    for (const char* file : {"mine.bin", "own.bin"}) {
        QFile source(sources.filePath(QLatin1String(file)));
        // `source` is closed at the end of each round, so the 100 bytes are written out before the
        // engine opens the file.
        QVERIFY(source.open(QIODevice::WriteOnly) && source.write(QByteArray(100, 's')) == 100);
    }
    QVERIFY(addEngineDownload(host, sources.filePath(QStringLiteral("mine.bin")), 901, 1) > 0);
    QVERIFY(addEngineDownload(host, sources.filePath(QStringLiteral("own.bin")), 902, 2) > 0);

    FrontendOverClient ui(rig, name);
    // Waiting first lets initialize() finish at once, with the engine's data already here; the
    // next test covers the opposite order.
    QTRY_VERIFY_WITH_TIMEOUT(ui.client->isReady(), 20000);
    auto& f = *ui.frontend;
    f.initialize(true);
    QVERIFY(!f.isInitializeRunning() && !f.initFailed(true));
    const auto& p = *ui.client->processor;

    // The keepers are the mirrors, the services the parts' remote objects.
    QCOMPARE(f.m_infosKeeper, p.downloadsInfos);
    QCOMPARE(f.m_scheduleRecordsKeeper, p.downloadsScheduleRecords);
    QCOMPARE(f.m_settings, ui.client->settings);
    QCOMPARE(f.m_downloadsTagsManager, p.tagsClient->manager());
    QCOMPARE(f.m_downloadBuildAndAdd, p.buildAndAddClient->buildAndAdd());
    QCOMPARE(f.m_downloadsManager, p.downloadsManagerClient->manager());
    QCOMPARE(f.m_soundNotificationsManager, p.soundsClient->manager());
    // The client holds the concrete class, so its pointer is converted to the interface for the
    // comparison.
    QCOMPARE(f.m_recentFolders.data(), static_cast<AbstractUiRecentFolders*>(p.recentFolders.data()));
    QCOMPARE(f.m_asyncLoadManager, ui.loadManager);
    // The engine host runs its engine in this process: the client's requestor alone.
    QCOMPARE(f.m_networkAuthRequestor, ui.client->networkAuthRequestor);
    for (QObject* member : {(QObject*)f.m_downloadsTracker.data(), (QObject*)f.m_smartDownloadsTracker.data(),
                            (QObject*)f.m_notificationEventsGenerator.data(), (QObject*)f.m_trafficUsageModesSettings.data(),
                            (QObject*)f.m_defaultDownloadOptions.data(), (QObject*)f.m_downloadsPreviewsInfos.data(),
                            (QObject*)f.m_itemsPreviewsProvider.data(), (QObject*)f.m_downloadsAutoRetryManager.data(),
                            (QObject*)f.m_downloadsModules.data(), (QObject*)f.m_filesOps.data()})
        QVERIFY(member);
    // Frontend trackers of its own, never the engine's.
    QVERIFY(f.m_downloadsTracker != rig.engine.backend->m_downloadsTracker);
    QVERIFY(f.m_asyncLoadManager->ready());

    // Only the user's downloads are tracked.
    QTRY_COMPARE_WITH_TIMEOUT(f.m_downloadsTracker->allIds().size(), 1, 10000);
    // The mirror holds both downloads while the tracker lists one. So the one with createdBy 2 did
    // arrive and was left out by the frontend, not lost on the way.
    QCOMPARE(p.downloadsInfos->ids().size(), 2);
    // No computer shutdown from an interface of another process's engine.
    f.m_powerManagement->checkAvailableShutdownTypes();
    QVERIFY(f.m_powerManagement->availableShutdownTypes().isEmpty());

    // The list shows the engine's downloads; the model stays consistent.
    QAbstractItemModelTester tester(f.m_downloadsModel.data(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QTRY_VERIFY_WITH_TIMEOUT(f.m_downloadsModel->rowCount() >= 1, 10000);

    // A QPointer turns null when its object is destroyed. That tells an object that is gone from
    // one the frontend has merely let go of: the tracker must be destroyed by initialize(false),
    // the previews provider must not.
    QPointer<QObject> tracker = f.m_downloadsTracker.data();
    QPointer<QObject> provider = f.m_itemsPreviewsProvider.data();
    f.initialize(false);
    QVERIFY(!tracker);
    QVERIFY(!f.m_infosKeeper && !f.m_downloadsManager && !f.m_settings && !f.m_settingsApply);
    QVERIFY(f.m_asyncLoadManager && provider); // they go with the module
}

void TstLxIpcConnectedFrontend::waitsForTheEngineBeforeItSorts()
{
    const QString name = frontendServerName();
    FrontendEngineRig rig(name);
    QVERIFY(rig.engine.started);
    const auto engineSettings = rig.engine.host->coreHelper()->settingsManager();
    // Sort by the second key, descending.
    engineSettings->setValues({{sortKey(AppSettings::SortBy), QStringLiteral("2")},
                               {sortKey(AppSettings::SortAscendingOrder), QStringLiteral("0")}},
                              QStringLiteral("test"));

    FrontendOverClient ui(rig, name);
    auto& f = *ui.frontend;
    f.initialize(true);
    // Kept for comparison, since the check is that the sort doesn't move, whatever it starts as.
    const auto before = f.m_downloadsModel->sortBy();
    // Nobody serves yet: an empty list, not ready, the sort untouched.
    QTest::qWait(300);
    QVERIFY(!ui.client->isReady());
    QVERIFY(!f.m_asyncLoadManager->ready());
    QCOMPARE(f.m_downloadsModel->rowCount(), 0);
    QCOMPARE(int(f.m_downloadsModel->sortBy().sortBy), int(before.sortBy));

    // Served under the name the client has been given from the start. The client isn't restarted,
    // so becoming ready shows that it goes on trying after the first failure.
    QVERIFY(rig.serve());
    QTRY_VERIFY_WITH_TIMEOUT(ui.client->isReady(), 30000);
    // Has a wait of its own because the sort may be applied only after the client reports ready.
    QTRY_COMPARE_WITH_TIMEOUT(int(f.m_downloadsModel->sortBy().sortBy), 2, 5000);
    // The two values run in opposite directions: SortAscendingOrder "0" has to arrive as order 1,
    // which is descending.
    QCOMPARE(int(f.m_downloadsModel->sortBy().order), 1);
    QVERIFY(f.m_asyncLoadManager->ready());
    QCOMPARE(f.m_asyncLoadManager->status(), QString());

    // The engine gone: not ready, and the status says it is not connected.
    QSignalSpy status(f.m_asyncLoadManager.data(), &AppAbstractUiFrontendAsyncLoadManager::statusChanged);
    rig.server->initialize(false);
    QTRY_VERIFY_WITH_TIMEOUT(!f.m_asyncLoadManager->ready(), 20000);
    QTRY_COMPARE(status.size(), 1);
    // Losing the engine counts as loading again, not as a final state, so the interface keeps
    // showing a status text.
    QVERIFY(f.m_asyncLoadManager->loading());
    QVERIFY(f.m_asyncLoadManager->status().startsWith("Not connected to the download engine"));
    f.initialize(false);
}

void TstLxIpcConnectedFrontend::authenticationQuestionsOfBothSides()
{
    const QString name = frontendServerName();
    FrontendEngineRig rig(name);
    QVERIFY(rig.serve());
    FrontendOverClient ui(rig, name);
    QTRY_VERIFY_WITH_TIMEOUT(ui.client->isReady(), 20000);
    auto& helper = *rig.engine.host->coreHelper();
    // Remembered because the helper belongs to the engine host, which still has to shut down after
    // this test.
    const AppLaunchMode engineMode = helper.launchMode();
    // A process without an engine: its own network core's questions and the
    // engine's reach the user through one requestor, its own first.
    helper.setLaunchMode(AppLaunchMode::localEngineFrontend());
    auto& f = *ui.frontend;
    f.initialize(true);
    // Null if the frontend took a plain requestor, which the next line turns into a failure.
    auto* composite = qobject_cast<QtCompositeTwoWayNetworkAuthRequestor*>(f.m_networkAuthRequestor.data());
    QVERIFY(composite);
    QSignalSpy asked(composite, &QtAbstractTwoWayNetworkAuthRequestor::authRequested);
    const QtNetworkAuthScope local(false, QUrl(QStringLiteral("http://local.example/")), QStringLiteral("l"));
    const QtNetworkAuthScope remote(false, QUrl(QStringLiteral("http://remote.example/")), QStringLiteral("r"));
    // One question is put to each source and none to the composite. Both must come out of it, as
    // two signals, and since nobody answers, both are still pending afterwards.
    rig.engine.host->networkCore()->m_networkAuthRequestor->requestAuth(local);
    ui.client->networkAuthRequestor->requestAuth(remote);
    QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 2, 5000);
    QCOMPARE(composite->pendingRequests().size(), 2);
    f.initialize(false);
    // Put back after the frontend is down and before the rig's destructors run, so the engine
    // shuts down in the mode it started in.
    helper.setLaunchMode(engineMode);
}

QTEST_GUILESS_MAIN(TstLxIpcConnectedFrontend)
#include "tst_lxipcconnectedfrontend.moc"
