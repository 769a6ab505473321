// The local user interface classes on the assembled engine: its objects live
// in the Network thread, the database is a temporary file, the modules are
// the build's libraries and the files come from a loopback server.
#include "appnetworkcore.h"
#include "downloads/abstractuidownloadsinfos.h"
#include "engine/dmcoredownloadsmodule.h"
#include "engine/dmcoremodule.h"
#include "enginehostrun.h"
#include "faketagsmanager.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/parentswithchilddownloadssumminfomanager.h"
#include "local/downloads/localuidownloadsmanager.h"
#include "local/downloads/localuidownloadsmanagerengine.h"
#include "models/abstractuidownloadsmodel.h"
#include "newdownloads/abstractuinewdownloadsrequest.h"
#include "newdownloads/abstractuinewdownloadsrequests.h"
#include "newdownloads/localuidownloadbuildandadd.h"
#include "newdownloads/newdownloadscontracts.h"
#include "recordinginfochanger.h"
#include "scenario/uidownloadscenario.h"
#include "trackers/abstractuidownloadslogics.h"
#include "uienginehostcontractengine.h"
#include "uiresultsignalsrecorder.h"
#include "wwwtestserver.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QTest>
#include <QThread>
#include <memory>

namespace {

// The engine started over a temporary home, and the user interface's objects
// over it in the main thread.
struct BuildAndAddEngineRig
{
    // Leaves host null when the engine cannot be made or started, so a test has to check rig.host
    // before it calls engine() or creator().
    BuildAndAddEngineRig()
    {
        // The server and the data folder are set up before the options, since the options take the
        // server's address for the reports.
        services.storeInDataFolder();
        AppEngineHost::Options options;
        options.programDir = home.dir.filePath("program");
        // The modules come from the folder named in the environment. With VLT_BIN_DIR unset the
        // path is an empty string.
        options.modulesFolder = qEnvironmentVariable("VLT_BIN_DIR");
        options.errorsReportUrl = QUrl(QString::fromLatin1(services.server.url("/reports")));
        useTestOnlineStateChecker(options);
        host = makeEngineHost(options);
        if (!host || !host->startEngine())
            host.reset();
    }
    ~BuildAndAddEngineRig()
    {
        // The host is shut down explicitly while the home folder and the loopback server still
        // exist; a host dropped by the constructor has nothing to stop.
        if (host)
            host->shutdown();
    }
    // Dereferences host without a check, so it may be called only after the test has verified it.
    const DmCoreDownloadsModule& engine() const { return *host->dmCore()->m_downloadsModule; }
    // Makes a new user interface object at each call, over the one build-and-add object the engine
    // owns.
    QSharedPointer<LocalUiDownloadBuildAndAdd> creator()
    {
        return QSharedPointer<LocalUiDownloadBuildAndAdd>::create(engine().m_buildAndAdd, nullptr,
                                                                  engine().m_nonDlThreadTools);
    }

    // Members are destroyed in reverse order, so host goes first, then the services and last the
    // home. Keep host at the end, and server after services, which it refers to.
    EngineHome home;
    LoopbackServicesAddress services;
    WwwTestServer& server = services.server;
    std::unique_ptr<AppEngineHost> host;
};

} // namespace

// Each test starts an engine of its own, so ids, records and files of one test do not reach the
// next.
class TestUiRealEngine : public QObject
{
    Q_OBJECT
private slots:
    void buildAndAddKeepsTheContract()
    {
        BuildAndAddEngineRig rig;
        QVERIFY(rig.host);
        const auto creator = rig.creator();
        // The requests draw on the network core's own id counter instead of a separate one, so
        // both sides number from one sequence.
        AbstractUiNewDownloadsRequests requests(nullptr, rig.host->networkCore()->m_nextDownloadId);
        UiEngineHostContractEngine engine(*rig.host, rig.home.dir.filePath("sources"));
        // The check returns a text that is empty on success, so comparing it with an empty string
        // prints the broken rule when it fails.
        QCOMPARE(checkUiDownloadBuildAndAddContract({creator.data(), &engine}, requests), QString());
    }

    // A link handed over silently is added right after its request is made,
    // so the engine may add it before this thread hears that it was built:
    // here the thread is busy when the build report comes.
    void addedBeforeItsBuildReportIsNoFailure()
    {
        BuildAndAddEngineRig rig;
        QVERIFY(rig.host);
        const QString file = rig.home.dir.filePath("early.bin");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(QByteArray(4096, 'e')) == 4096);
        out.close();
        QObject busy;
        // The context object lives in this thread, so the queued lambda blocks this thread and not
        // the engine's. It is connected before the creator is made, so its call is posted ahead of
        // those of later connections to built.
        connect(rig.engine().m_buildAndAdd.data(), &AbstractDownloadBuildAndAdd::built, &busy,
                [] { QThread::msleep(500); }, Qt::QueuedConnection);
        const auto creator = rig.creator();
        AbstractUiNewDownloadsRequests requests(nullptr, rig.host->networkCore()->m_nextDownloadId);
        UiResultSignalsRecorder recorder(creator.data());
        std::unique_ptr<AbstractUiNewDownloadsRequest> request(requests.createRequest(QUrl::fromLocalFile(file), {}));
        creator->create(request.get());
        // No event loop runs between create and add, so add is called before any queued build
        // report can be handled here.
        creator->add(request->id(), false);
        // The retry loop processes events, including the 500 ms sleep, which fits well within the
        // default timeout of five seconds.
        QTRY_COMPARE(recorder.count("added"), 1);
        // A failure report could still be queued behind the added one, so events run a little
        // longer before the count is checked.
        QTest::qWait(50);
        QCOMPARE(recorder.count("failed"), 0);
    }

    void aDownloadFromTypedUrlToRemoval()
    {
        BuildAndAddEngineRig rig;
        QVERIFY(rig.host);
        const DmCoreDownloadsModule& e = rig.engine();
        const auto creator = rig.creator();
        AbstractUiNewDownloadsRequests requests(nullptr, rig.host->networkCore()->m_nextDownloadId);
        // One recorder is shared by infos and the model, so changes asked for through either end
        // up in the same place.
        auto changers = QSharedPointer<RecordingInfosChanger>::create();
        auto infos = QSharedPointer<AbstractUiDownloadsInfos>::create(e.m_infosKeeper, e.m_runTimeInfosKeeper,
                                                                     e.m_summInfoManager, changers,
                                                                     e.m_scheduleRecordsKeeper);
        AbstractUiDownloadsModel model(e.m_infosKeeper, e.m_runTimeInfosKeeper, e.m_summInfoManager,
                                       e.m_scheduleRecordsKeeper, QSharedPointer<FakeTagsManager>::create(),
                                       QSharedPointer<AbstractUiDownloadsLogics>::create(infos), changers);
        // Checks the model's consistency as its signals arrive and reports a violation as a test
        // failure. Declared after the model, it is destroyed before it.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The fields are filled in before the manager is constructed from them; they are the
        // running engine's own objects, not doubles.
        LocalUiDownloadsManagerEngine managerEngine;
        managerEngine.downloadsManager = e.m_downloadsManager;
        managerEngine.infosKeeper = e.m_infosKeeper;
        managerEngine.tracker = e.m_filteredDownloadsTracker;
        managerEngine.topmostLogics = e.m_topmostLogics;
        managerEngine.autoStartPreventer = e.m_autoStartPreventer;
        managerEngine.fileExistsActionRequiredManager = e.m_fileExistsActionRequiredManager;
        managerEngine.startedByUserManager = e.m_startedByUserManager;
        LocalUiDownloadsManager manager(managerEngine);

        UiDownloadScenario scenario;
        // The scenario holds plain pointers and owns nothing; the objects are locals of this test
        // and outlive the run.
        scenario.requests = &requests;
        scenario.creator = creator.data();
        scenario.model = &model;
        scenario.manager = &manager;
        QCOMPARE(runUiDownloadScenario(scenario), QString());
    }
};

QTEST_MAIN(TestUiRealEngine)
#include "tst_uirealengine.moc"
