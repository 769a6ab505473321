/*
 * Starts and stops a complete engine for each test and checks its life cycle: the build order, the
 * commands it takes or ignores, the wait for running downloads at a stop, the optional parts and
 * the records left in the database. Downloads come from a local server that can be slow or fail on
 * purpose, or are written straight into the infos keeper. Engine objects belong to the Network
 * thread, so the tests change them through runInNetworkThread and watch them with polling or
 * direct connections. Where the order of steps matters, it is read from the captured log.
 */
#include <atomic>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QTest>

#include "appbuiltinhosts.h"
#include "appdataaccesshelper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "inet/qt/download/services/abstractdownloadsautostartmanager.h"
#include "inet/qt/download/services/abstractdownloadsautostartpreventer.h"
#include "appnetworkcore.h"
#include "appsettingsmanager.h"
#include "commonappcorehelper.h"
#include "dmcoresettings.h"
#include "dmcoresettingskeys.h"
#include "qt/file/qtfileopsthreadsmanager.h"
#include "qt/network/networkaccesschief.h"
#include "disktasks/dmcoremiscdisktasksmodule.h"
#include "engine/dmcoredownloadsmodule.h"
#include "engine/dmcoremodule.h"
#include "enginehostrun.h"
#include "inet/qt/download/abstractdownloadbuildandadd.h"
#include "inet/qt/download/abstractdownloadspack.h"
#include "inet/qt/download/abstractnewdownloadsrequestjob.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsmanager.h"
#include "inet/qt/download/manager/abstractdownloadssortedpersistentinfos.h"
#include "app/qt/qtabstractbatteryinfo.h"
#include "app/qt/qtabstractnetworkstatus.h"
#include "inet/qt/download/services/downloadserrorsreportsashttppostjsonmanager.h"
#include "inet/qt/download/services/downloadslasterrorskeeper.h"
#include "testlogcapture.h"
#include "wwwtestserver.h"

namespace {

// Both bits are needed, so tests compare the masked value with this constant instead of testing
// for nonzero: 0x1 & 0x3 is 0x1, which is not finished.
constexpr quint64 FinishedFinal = 0x3;

QByteArray randomBytes(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    // The fixed seed makes every call with the same size return the same bytes, so a failing run
    // can be repeated with equal data.
    QRandomGenerator generator(40);
    for (int i = 0; i < size; ++i)
        data[i] = char(generator.generate() & 0xff);
    return data;
}

// Gives 0 for an id without a record, so a poll simply goes on until the record appears. The
// result alone does not tell a missing record from one with no flags set.
quint64 recordFlags(const DmCoreDownloadsModule& e, qint64 id)
{
    return e.m_infosKeeper->contains(id) ? e.m_infosKeeper->info(id).flags : 0;
}

// The stored records, read by a connection of the test's own.
QHash<qint64, quint64> storedFlags(const QString& databasePath)
{
    // Stays empty when the database cannot be opened. The inner scope ends the query and the
    // connection object before removeDatabase, which Qt requires to drop the name cleanly.
    QHash<qint64, quint64> flags;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "tst_dmcoreengine");
        db.setDatabaseName(databasePath);
        if (db.open()) {
            QSqlQuery query(db);
            query.exec("SELECT id, flags FROM downloads");
            while (query.next())
                flags.insert(query.value(0).toLongLong(), query.value(1).toULongLong());
        }
    }
    QSqlDatabase::removeDatabase("tst_dmcoreengine");
    return flags;
}

// Matches the end of a line only, so whatever the log puts before the message does not matter.
int countOf(const QStringList& lines, const QString& text)
{
    int count = 0;
    for (const QString& line : lines)
        count += line.endsWith(text) ? 1 : 0;
    return count;
}

// A throttled file of 8 MiB: it runs for seconds.
void serveSlowFile(WwwTestServer& server)
{
    server.serveFile("/slow.bin", randomBytes(8 * 1024 * 1024), 4096);
}

// The first answer lets the download be built; its transfer then fails.
void routeFailingTransfer(WwwTestServer& server, const QByteArray& path, int status, qint64 cutAfter)
{
    const QByteArray data = randomBytes(1024 * 1024);
    // The route's handler is stored and may be copied, and it captures by value. The shared
    // pointer makes all copies count the same requests.
    auto requests = QSharedPointer<int>::create(0);
    server.route(path, [=](const WwwTestServer::Request& request) {
        WwwTestServer::Response response = WwwTestServer::fileResponse(request, data, "\"v1\"");
        // Request 1 raises the count to 1 and gets the whole file response, which lets the
        // download be created. From request 2 on, the status and the cut are replaced and the
        // file's headers dropped, so the transfer itself fails.
        if (++*requests > 1) {
            response.status = status;
            response.cutAfter = cutAfter;
            response.headers.clear();
        }
        return response;
    });
}

bool isRunning(const DmCoreDownloadsModule& e, qint64 id)
{
    // A download has an object in the pack only once it has been animated; a record alone gives
    // null here and counts as not running.
    const auto download = e.m_downloadsManager->pack()->download(id);
    return download && download->isRunning();
}

// Reports a full battery on mains power. The test that uses it checks only that the parts
// depending on a battery source get built, so fixed answers are enough.
class FixedBatteryInfo : public QtAbstractBatteryInfo
{
public:
    bool hasBattery() const override { return true; }
    bool isCharging() const override { return false; }
    bool isACLineActive() const override { return true; }
    float level() const override { return 1.0f; }
};

class FixedNetworkStatus : public QtAbstractNetworkStatus
{
public:
    bool isRoaming() const override { return false; }
};

// The search includes the line at "from", so a caller can go on from its last hit. It returns -1
// when no later line ends with the text.
int indexOf(const QStringList& lines, const QString& text, int from = 0)
{
    for (int i = from; i < lines.size(); ++i) {
        if (lines.at(i).endsWith(text))
            return i;
    }
    return -1;
}

} // namespace

// Each private slot is one test, and a slot with the _data suffix supplies the rows for its
// namesake. The tests share no home or host; only the built-in hosts list is common to the
// process, and its test puts it back.
class TstDmCoreEngine : public QObject
{
    Q_OBJECT
private slots:
    void engineRunsWhole();
    void commandsWhileTheGraphIsBuiltAreIgnored();
    void stopWaitsForRunningDownloads();
    void stopLimitReleasesStuckDownloads();
    void nullOptionalInputs();
    void optionalInputsPresent();
    void errorsReportUrl_data();
    void errorsReportUrl();
    void errorReportReachesEngineSignal();
    void failingServerLeavesTheError_data();
    void failingServerLeavesTheError();
    void withoutWebModule();
    void finishedPrioritiesReset();
    void autoStartHeldUntilReleased();
    void builtInHostsLeftOutOfTheFilteredTracker_data();
    void builtInHostsLeftOutOfTheFilteredTracker();
};

void TstDmCoreEngine::engineRunsWhole()
{
    // Created before the host so that it catches the first line of the start and still exists
    // after the host's last one.
    TestLogCapture log;
    EngineHome home;
    WwwTestServer server;
    const QByteArray data = randomBytes(8 * 1024 * 1024);
    server.serveFile("/big.bin", data);

    qint64 id = -1;
    QString databasePath;
    {
        // Uses the build's own library folder in place of a copied selection, so the engine starts
        // with the modules as they were built.
        auto host = makeEngineHost(engineOptions(home, qEnvironmentVariable("VLT_BIN_DIR"), QUrl(server.url("/r"))));
        QVERIFY(host);
        databasePath = host->coreHelper()->dataAccessHelper()->dbFilePath();
        QVERIFY(host->startEngine());
        const auto& e = *host->dmCore()->m_downloadsModule;
        QCOMPARE(e.thread()->objectName(), QString("Network thread"));
        // The disk tasks live in the file thread that serves the empty path.
        QCOMPARE(host->dmCore()->m_miscDiskTasksModule->thread(),
                 host->coreHelper()->fileOpsThreadsManager()->thread(QString()));

        id = addDownload(*host, QUrl(server.url("/big.bin")), 1);
        QVERIFY(id > 0);
        QTRY_VERIFY_WITH_TIMEOUT((recordFlags(e, id) & FinishedFinal) == FinishedFinal, 60000);
        QVERIFY2(!e.m_infosKeeper->info(id).lastError->isError(), e.m_infosKeeper->info(id).lastError->description.c_str());
        QFile file(e.m_infosKeeper->info(id).filePath(0, true));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        // The tuners chose the user's downloads folder.
        QVERIFY2(file.fileName().startsWith(home.downloadsFolder()), qPrintable(file.fileName()));
        // Compares hashes so that a mismatch prints two short values and not 8 MiB of data.
        QCOMPARE(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256),
                 QCryptographicHash::hash(data, QCryptographicHash::Sha256));
        QVERIFY(host->stopEngine());
        // A stop has to drop both modules while the host itself stays alive, which is what allows
        // a later start to build them again.
        QVERIFY(!host->dmCore()->m_downloadsModule && !host->dmCore()->m_miscDiskTasksModule);
    }
    QCOMPARE(storedFlags(databasePath).value(id) & FinishedFinal, FinishedFinal);

    QStringList lines;
    // Counted here to work out the length of the volume list below, so the check relies on the
    // mounts being the same as when the engine logged them.
    const int volumes = int(QStorageInfo::mountedVolumes().size());
    // The last line may reach the capture after stopEngine has returned, so the log is read again
    // until it is there.
    QTRY_VERIFY([&] {
        lines = log.lines();
        return indexOf(lines, "[DmCoreModule]: initializeSelfAfter(0) finished") >= 0;
    }());
    const QStringList steps = {"[DmCoreModule]: initializeSelfBefore(1) started",
                               "[DmCoreDownloadsModule]: initialize(1) started",
                               "[DmCoreDownloadsModule]: initialize(1) finished",
                               "[DmCoreMiscDiskTasksModule]: initialize(1) started",
                               "[QtMountedVolumesLogger]: known mounted volumes:",
                               "[DmCoreMiscDiskTasksModule]: initialize(1) finished",
                               "[DmCoreModule]: initializeSelfAfter(1) started",
                               "[DmCoreModule]: initializeSelfAfter(1) finished",
                               "[DmCoreModule]: initializeSelfBefore(0) started",
                               "[DmCoreMiscDiskTasksModule]: initialize(0) finished",
                               "[DmCoreDownloadsModule]: initialize(0) started",
                               "[DmCoreDownloadsModule]: initialize(0) finished",
                               "[DmCoreModule]: initializeSelfAfter(0) finished"};
    // Each search begins at the previous hit, which proves the order while allowing other lines in
    // between. A step logged too early is not found from there on, gives -1 and is named in the
    // failure.
    int at = 0;
    for (const QString& step : steps) {
        at = indexOf(lines, step, at);
        QVERIFY2(at >= 0, qPrintable(step));
    }
    const int list = indexOf(lines, "[QtMountedVolumesLogger]: known mounted volumes:");
    const int listEnd = indexOf(lines, "[DmCoreMiscDiskTasksModule]: initialize(1) finished");
    // One heading and five lines for each volume: three volumes make 16. The slice stops before
    // the line that ends the module's start, so later lines are not counted.
    QCOMPARE(int(lines.mid(list, listEnd - list).filter("[QtMountedVolumesLogger]: ").size()), 1 + 5 * volumes);

    // A second start over the same file hands out ids above the stored ones.
    auto host = makeEngineHost(engineOptions(home, qEnvironmentVariable("VLT_BIN_DIR"), QUrl()));
    QVERIFY(host);
    QVERIFY(host->startEngine());
    QVERIFY(host->dmCore()->m_downloadsModule->m_infosKeeper->contains(id));
    // The counter must already be past the stored id when the start returns, or the next new
    // download would take over an existing record's id.
    QVERIFY(host->networkCore()->m_nextDownloadId->load() > id);
    QVERIFY(host->stopEngine());
}

// The settings applier's first push to the network access chief comes in the
// middle of the build: a start asked for there is dropped by the manager, and
// the same start once the engine is built goes through.
void TstDmCoreEngine::commandsWhileTheGraphIsBuiltAreIgnored()
{
    EngineHome home;
    WwwTestServer server;
    server.serveFile("/f.bin", randomBytes(64 * 1024));
    const QString modules = home.modulesFolder({"downloadsweb"});
    // Chosen by the test so that the same record can be named in both runs and in the handler
    // below.
    const qint64 id = 7;
    {
        auto host = makeEngineHost(engineOptions(home, modules));
        QVERIFY(host);
        QVERIFY(host->startEngine());
        // The first run only leaves an unfinished record in the database. The second run loads it,
        // so the start command has a known download to act on.
        host->runInNetworkThread([&] {
            host->dmCore()->m_downloadsModule->m_infosKeeper->add(
                id, oneFileRecord(QUrl(server.url("/f.bin")), home.downloadsFolder(), "f.bin", 64 * 1024, 0, 0));
        });
        QVERIFY(host->stopEngine());
    }

    auto host = makeEngineHost(engineOptions(home, modules));
    QVERIFY(host);
    // Set after the preparation and before the start, so the settings applier has a changed limit
    // to push to the chief during the build.
    host->coreHelper()->settingsManager()->setValue(DmCoreSettingsKeys::name(DmCoreSettings::MaxConnections), "7");
    // The chief belongs to the prepared host and not to the engine's module, so the handler can be
    // connected before the build begins.
    const auto chief = host->networkCore()->m_nac;
    QStringList duringBuild;
    connect(chief.data(), &AbstractNetworkAccessChief::nusChanged, chief.data(),
            [&] {
                const auto e = host->dmCore()->m_downloadsModule;
                // The signal may also come when there is no module or no manager to command; such
                // calls leave no trace in the list.
                if (!e || !e->m_downloadsManager)
                    return;
                // Either of these members being set would mean the build had got further than the
                // moment this test is after, and the entry would read "built".
                duringBuild << (e->m_settingsApply || e->m_nonDlThreadTools ? "built" : "building");
                e->m_downloadsManager->doDownloadCommand(id, AdcStart);
                // The manager drops or carries out the command within the call, so the pack can be
                // asked at once whether a download object was made.
                duringBuild << (e->m_downloadsManager->pack()->download(id) ? "animated" : "ignored");
            },
            Qt::DirectConnection);
    QVERIFY(host->startEngine());
    // The exact list also fails when the signal did not come during the build, which gives an
    // empty list, or came more than once.
    QCOMPARE(duringBuild, (QStringList {"building", "ignored"}));

    const auto& e = *host->dmCore()->m_downloadsModule;
    bool animated = false;
    // The same id and command as in the handler, now after the build, to show that the earlier
    // refusal was due to the moment and not to the record.
    host->runInNetworkThread([&] {
        e.m_downloadsManager->doDownloadCommand(id, AdcStart);
        animated = bool(e.m_downloadsManager->pack()->download(id));
    });
    QVERIFY(animated);
    QVERIFY(host->stopEngine());
}

void TstDmCoreEngine::stopWaitsForRunningDownloads()
{
    TestLogCapture log;
    EngineHome home;
    WwwTestServer server;
    serveSlowFile(server);
    auto host = makeEngineHost(engineOptions(home, home.modulesFolder({"downloadsweb"}), QUrl()));
    QVERIFY(host);
    QVERIFY(host->startEngine());
    // A reference of the test's own keeps the module alive after the core has let go of it, so its
    // released members can still be looked at.
    QSharedPointer<DmCoreDownloadsModule> module = host->dmCore()->m_downloadsModule;
    const qint64 id = addDownload(*host, QUrl(server.url("/slow.bin")), 1);
    QVERIFY(id > 0);
    QTRY_VERIFY_WITH_TIMEOUT(isRunning(*module, id), 20000);

    // When the pack reports that its downloads stopped, nothing is released yet.
    std::atomic<bool> stopping = false;
    QList<bool> membersAtReport;
    // Runs directly inside the pack's report, before the module can go on with its stop. The
    // atomic flag keeps out reports from before the stop, since it is set in the main thread and
    // read in the reporting one.
    connect(module->m_downloadsManager->pack().data(), &AbstractNetworkConsumerWithExtraTasks::running, module.data(),
            [&, m = module.data()](bool running) {
                if (stopping && !running)
                    membersAtReport.append(m->m_downloadsManager && m->m_infosKeeper && m->m_settingsApply);
            },
            Qt::DirectConnection);
    stopping = true;
    QVERIFY(host->stopEngine());
    // An empty list yields the default false, so the check also fails when no report came at all.
    QCOMPARE(membersAtReport.value(0, false), true);
    QVERIFY(!module->m_downloadsManager && !module->m_infosKeeper && !module->m_settingsApply);
    QTRY_VERIFY(countOf(log.lines(), "[DmCoreModule]: initializeSelfAfter(0) finished") == 1);
    const QStringList lines = log.lines();
    const int waiting = indexOf(lines, "[DmCoreDownloadsModule]: waiting for the downloads to stop...");
    QVERIFY(waiting >= 0);
    // Searching from the waiting line shows that the stop finished after the wait was announced
    // and did not skip it.
    QVERIFY(indexOf(lines, "[DmCoreDownloadsModule]: initialize(0) finished", waiting) > waiting);
    QVERIFY(lines.filter("did not stop within").isEmpty());
    QVERIFY(!host->dmCore()->m_downloadsModule);
    // This may be the last reference, and the module lives in the Network thread, so it is let go
    // there and not in the main thread.
    host->runInNetworkThread([&] { module.reset(); });
}

// The test plays the limit: its call is queued before the downloads' report.
void TstDmCoreEngine::stopLimitReleasesStuckDownloads()
{
    TestLogCapture log;
    EngineHome home;
    WwwTestServer server;
    serveSlowFile(server);
    auto host = makeEngineHost(engineOptions(home, home.modulesFolder({"downloadsweb"}), QUrl()));
    QVERIFY(host);
    QVERIFY(host->startEngine());
    QSharedPointer<DmCoreDownloadsModule> module = host->dmCore()->m_downloadsModule;
    const qint64 id = addDownload(*host, QUrl(server.url("/slow.bin")), 1);
    QVERIFY(id > 0);
    QTRY_VERIFY_WITH_TIMEOUT(isRunning(*module, id), 20000);

    QList<bool> runningReports;
    // During a stop the module reports running without initializing while it waits, and neither
    // once it is done. The first report is the cue to queue the three calls, which the module's
    // thread then handles in the order they were posted.
    connect(module.data(), &QtAbstractModule::initializeRunning, module.data(),
            [&runningReports, m = module.data()](bool running, bool initializing) {
                if (initializing)
                    return;
                runningReports.append(running);
                if (!running)
                    return;
                // While it waits: the downloads report running, a start is asked for, the limit passes.
                QMetaObject::invokeMethod(m, "onDownloadsRunning", Qt::QueuedConnection, Q_ARG(bool, true));
                // Called by name through the meta-object system. A start asked for during the stop
                // must have no effect, which the count of "initialize(1) started" lines below
                // confirms.
                QMetaObject::invokeMethod(m, "initialize", Qt::QueuedConnection, Q_ARG(bool, true));
                QMetaObject::invokeMethod(m, "onStopTimeLimitReached", Qt::QueuedConnection);
            },
            Qt::DirectConnection);
    QVERIFY(host->stopEngine());
    // One report for the wait and one for its end. A start that got through or a second stop would
    // add entries.
    QCOMPARE(runningReports, (QList<bool> {true, false}));
    QVERIFY(!module->m_downloadsManager && !module->m_infosKeeper && !module->m_autoStartPreventer);

    // A late report of the downloads, after the stop finished, is ignored.
    host->runInNetworkThread([&] {
        // Called directly within the Network thread, so any reaction would already be in the list
        // when the next line checks its size.
        QMetaObject::invokeMethod(module.data(), "onDownloadsRunning", Qt::DirectConnection, Q_ARG(bool, false));
    });
    QCOMPARE(runningReports.size(), 2);
    QTRY_VERIFY(countOf(log.lines(), "[DmCoreModule]: initializeSelfAfter(0) finished") == 1);
    const QStringList lines = log.lines();
    const int waiting = indexOf(lines, "[DmCoreDownloadsModule]: waiting for the downloads to stop...");
    QVERIFY(waiting >= 0);
    const QStringList warnings = lines.filter("[DmCoreDownloadsModule]: WARNING: the downloads did not stop within");
    QCOMPARE(warnings.size(), 1);
    // The warning names the module's real limit of 60000 ms, though the test did not wait a
    // minute: it called the limit's handler itself.
    QVERIFY2(warnings.first().contains("within 60000 ms; still running:"), qPrintable(warnings.first()));
    QCOMPARE(countOf(lines, "[DmCoreDownloadsModule]: initialize(0) finished"), 1);
    QCOMPARE(countOf(lines, "[DmCoreDownloadsModule]: initialize(1) started"), 1);
    host->runInNetworkThread([&] { module.reset(); });
}

void TstDmCoreEngine::nullOptionalInputs()
{
    EngineHome home;
    auto options = engineOptions(home, home.modulesFolder({"downloadsweb"}), QUrl());
    // Turns the optional sources off, so the members that depend on them must stay null. The
    // longer list of checks then shows that the rest of the build copes with those nulls.
    options.optionalInputs = false;
    auto host = makeEngineHost(options);
    QVERIFY(host);
    QVERIFY(host->startEngine());
    const auto& e = *host->dmCore()->m_downloadsModule;
    QVERIFY(!e.m_appStartSchedulerByDownloadsScheduler);
    QVERIFY(!e.m_autoRetryManager2);
    QVERIFY(!e.m_osAutoSleepPrevent);
    QVERIFY(!e.m_batteryStatusLogics);
    QVERIFY(!e.m_networkStatusLogics);
    QVERIFY(e.m_autoRetryManager && e.m_settingsApply && e.m_autoShutdownPreventer && e.m_nonDlThreadTools);
    // Everything else is built, the rows beside the null ones too.
    QVERIFY(e.m_scheduler && e.m_onFinishedLogics && e.m_autoStartPreventer && e.m_postFinishedTasksAutoStartPreventer);
    QVERIFY(e.m_finishedDownloadsAutomaticRemover && e.m_previewsManager && e.m_errorsEverCollector);
    QVERIFY(e.m_fileSystemsAutomaticReportKeeper && e.m_buildAndAdd && e.m_miscDefaultsManager);
    QVERIFY(host->dmCore()->m_miscDiskTasksModule);
    QVERIFY(host->stopEngine());
}

void TstDmCoreEngine::optionalInputsPresent()
{
    EngineHome home;
    auto options = engineOptions(home, home.modulesFolder({"downloadsweb"}), QUrl());
    options.batteryInfo = QSharedPointer<FixedBatteryInfo>::create();
    options.networkStatus = QSharedPointer<FixedNetworkStatus>::create();
    auto host = makeEngineHost(options);
    QVERIFY(host);
    QVERIFY(host->startEngine());
    const auto& e = *host->dmCore()->m_downloadsModule;
    // The same members that have to be null in nullOptionalInputs, apart from the start scheduler,
    // which is checked on its own below.
    QVERIFY(e.m_autoRetryManager2 && e.m_osAutoSleepPrevent && e.m_batteryStatusLogics && e.m_networkStatusLogics);
    // No start scheduler exists on this platform.
    QVERIFY(!e.m_appStartSchedulerByDownloadsScheduler);
    QVERIFY(host->stopEngine());
}

void TstDmCoreEngine::errorsReportUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("manager");
    QTest::newRow("empty") << "" << false;
    // The space in the host and the port that is no number make QUrl reject the address, so this
    // row tests an invalid URL and not merely an unwanted one.
    QTest::newRow("invalid") << "http://exa mple.org:port/x" << false;
    QTest::newRow("ftp") << "ftp://127.0.0.1/reports" << false;
    QTest::newRow("http to another host") << "http://reports.example.org/r" << false;
    // The rule the rows pin down: https is accepted for a remote host, plain http only for the
    // loopback address, and other schemes not at all.
    QTest::newRow("https") << "https://reports.example.org/r" << true;
    QTest::newRow("loopback http") << "http://127.0.0.1:9/r" << true;
}

void TstDmCoreEngine::errorsReportUrl()
{
    QFETCH(QString, url);
    QFETCH(bool, manager);
    EngineHome home;
    auto host = makeEngineHost(engineOptions(home, home.modulesFolder({"downloadsweb"}), QUrl(url)));
    QVERIFY(host);
    QVERIFY(host->startEngine());
    const auto& e = *host->dmCore()->m_downloadsModule;
    // Only the creation of the manager is checked, and no report is asked for, so the accepted
    // addresses need nothing that answers.
    QCOMPARE(bool(e.m_errorsReportsManager), manager);
    QVERIFY(host->stopEngine());
}

void TstDmCoreEngine::errorReportReachesEngineSignal()
{
    EngineHome home;
    WwwTestServer server;
    routeFailingTransfer(server, "/missing.bin", 404, -1);
    server.route("/r", [](const WwwTestServer::Request&) { return WwwTestServer::Response(); });
    auto host = makeEngineHost(engineOptions(home, home.modulesFolder({"downloadsweb"}), QUrl(server.url("/r"))));
    QVERIFY(host);
    QVERIFY(host->startEngine());
    const auto& e = *host->dmCore()->m_downloadsModule;
    QVERIFY(e.m_errorsReportsManager);
    QList<qlonglong> reported;
    // The handler gets a pointer to the report and changes it before it is sent. That works only
    // with a direct connection, which finishes before the emitter goes on; a queued one would come
    // too late.
    connect(host->dmCore().data(), &DmCoreModule::aboutToSendDownloadErrorReport, host->dmCore().data(),
            [&reported](qlonglong id, QJsonObject* json) {
                reported.append(id);
                json->insert("addedByTheApplication", true);
            },
            Qt::DirectConnection);
    const qint64 id = addDownload(*host, QUrl(server.url("/missing.bin")), 1);
    QVERIFY(id > 0);
    // The report needs an error in the record, which appears once the second request has been
    // answered with 404.
    QTRY_VERIFY_WITH_TIMEOUT(e.m_infosKeeper->info(id).lastError->isError(), 20000);
    host->runInNetworkThread([&] { e.m_errorsReportsManager->reportError(id, true); });
    QTRY_COMPARE(reported, (QList<qlonglong> {id}));
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // Looks for the key that the handler inserted, which proves that the body sent is the
            // object the signal handed out. The other path, "/missing.bin", does not begin with
            // "/r".
            for (const auto& request : server.requests()) {
                if (request.path.startsWith("/r") && request.body.contains("addedByTheApplication"))
                    return true;
            }
            return false;
        }(),
        20000);
    QVERIFY(host->stopEngine());
}

void TstDmCoreEngine::failingServerLeavesTheError_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("cutAfter");
    QTest::newRow("server error") << 500 << qint64(-1);
    // The status says success but the body ends after 100000 of its 1048576 bytes, so the error
    // has to come from the missing data.
    QTest::newRow("cut off") << 200 << qint64(100000);
}

// The record keeps the error and is not finished; nothing half-written is stored.
void TstDmCoreEngine::failingServerLeavesTheError()
{
    QFETCH(int, status);
    QFETCH(qint64, cutAfter);
    EngineHome home;
    WwwTestServer server;
    routeFailingTransfer(server, "/f.bin", status, cutAfter);
    qint64 id = -1;
    QString databasePath;
    {
        // The inner scope destroys the host before the database is read by the test's own
        // connection.
        auto host = makeEngineHost(engineOptions(home, home.modulesFolder({"downloadsweb"}), QUrl()));
        QVERIFY(host);
        databasePath = host->coreHelper()->dataAccessHelper()->dbFilePath();
        QVERIFY(host->startEngine());
        const auto& e = *host->dmCore()->m_downloadsModule;
        id = addDownload(*host, QUrl(server.url("/f.bin")), 1);
        QVERIFY(id > 0);
        QTRY_VERIFY_WITH_TIMEOUT(e.m_infosKeeper->info(id).lastError->isError(), 30000);
        QVERIFY((recordFlags(e, id) & AbstractDownloadPersistentInfo::FlagFinished) == 0);
        QVERIFY(host->stopEngine());
    }
    const auto stored = storedFlags(databasePath);
    // Checked first because value() gives 0 for a missing id, and the test of the finished flag
    // would then pass without any record.
    QVERIFY(stored.contains(id));
    QVERIFY((stored.value(id) & AbstractDownloadPersistentInfo::FlagFinished) == 0);
}

namespace {

// A minimal record without files or destination: the tests using it look only at flags, priority
// and the host of the URL.
AbstractDownloadPersistentInfo record(quint64 flags, int priority, const QString& url = "http://a.example/f")
{
    AbstractDownloadPersistentInfo info;
    info.moduleUid = "downloadsweb";
    info.flags = flags;
    info.priority = priority;
    info.source.url = QUrl(url);
    return info;
}

} // namespace

// A library without the entry is skipped; a web download then fails with the
// factory's error, and the engine still starts and stops.
void TstDmCoreEngine::withoutWebModule()
{
    EngineHome home;
    const QString folder = home.modulesFolder({});
    // One without the entry, one whose entry answers no module for this program's version.
    for (const QString& name : {"libtestdownloadsnoentry.so", "libtestdownloadsnullentry.so"})
        QVERIFY(QFile::copy(qEnvironmentVariable("VLT_TEST_MODULE_LIBRARIES") + "/" + name, folder + "/" + name));
    auto host = makeEngineHost(engineOptions(home, folder));
    QVERIFY(host);
    QVERIFY(host->startEngine());
    const auto& e = *host->dmCore()->m_downloadsModule;
    // Set up before the request is made, so a failure reported at once in the Network thread is
    // not missed.
    ThreadSignalSpy failed(e.m_buildAndAdd.data(), &AbstractDownloadBuildAndAdd::failed);
    host->runInNetworkThread([&] {
        AbstractNewDownloadsRequestJob job;
        job.id = 5;
        auto info = QSharedPointer<AbstractDownloadPersistentInfo>::create();
        info->source.url = QUrl("http://127.0.0.1:9/file.bin");
        job.request.downloads.append(info);
        e.m_buildAndAdd->create(job);
    });
    QTRY_COMPARE(failed.count(), 1);
    QVERIFY(failed.first().at(1).value<AbstractError>().isError());
    // The failure came while the download was being built, ahead of the add step, so no record may
    // have been left behind.
    QVERIFY(e.m_infosKeeper->ids().isEmpty());
    QVERIFY(host->stopEngine());
}

void TstDmCoreEngine::finishedPrioritiesReset()
{
    EngineHome home;
    auto host = makeEngineHost(engineOptions(home, home.modulesFolder({"downloadsweb"})));
    QVERIFY(host);
    QVERIFY(host->startEngine());
    const auto& e = *host->dmCore()->m_downloadsModule;
    host->runInNetworkThread([&] {
        // Finished records go to 10 from either side: 101 from 20 and 102 from 9. Record 103 has
        // only 0x1 set, so it is unfinished and keeps 20; 104 is at 10 already.
        e.m_infosKeeper->add({101, 102, 103, 104}, {record(0x3, 20), record(0x3, 9), record(0x1, 20), record(0x3, 10)});
    });
    // Asked from the main thread, done in the Network thread.
    host->dmCore()->m_downloadsModule->resetAllFinishedDownloadsPriorities();
    QTRY_COMPARE(e.m_infosKeeper->info(101).priority, 10);
    QTRY_COMPARE(e.m_infosKeeper->info(102).priority, 10);
    // Needs no polling: the value must not change, and the waits above have already seen the reset
    // reach the records on both sides of the default.
    QCOMPARE(e.m_infosKeeper->info(103).priority, 20);
    QCOMPARE(e.m_infosKeeper->info(104).priority, 10);
    QVERIFY(host->stopEngine());
}

// A window's start holds the automatic start's first pass until its first
// page is shown; the interface is never told downloads are prevented.
void TstDmCoreEngine::autoStartHeldUntilReleased()
{
    EngineHome home;
    auto host = makeEngineHost(engineOptions(home, home.modulesFolder({"downloadsweb"})));
    QVERIFY(host);
    host->dmCore()->setStartPassesHeldAtStart(true);
    QVERIFY(host->startEngine());
    auto& e = *host->dmCore()->m_downloadsModule;
    // Both begin as true, the opposite of what is expected, so the checks cannot pass on values
    // that were not filled in.
    bool enabled = true, preventing = true;
    host->runInNetworkThread([&] {
        enabled = e.m_autoStartManager->isEnabled();
        preventing = e.m_autoStartPreventer->isPreventing();
    });
    QVERIFY(!enabled);
    QVERIFY(!preventing);
    // The automatic start's view waits with it, and is built from the records as they are at the release.
    int listed = -1;
    bool held = false;
    host->runInNetworkThread([&] {
        e.m_infosKeeper->add({301, 302}, {record(0x1, 10, "https://a.example/u"), record(0x1, 10, "https://b.example/u")});
        held = e.m_sortedInfos->isFirstBuildHeld();
        listed = e.m_sortedInfos->count();
    });
    QVERIFY(held);
    // Two records are in the keeper by now, yet the sorted view is still empty, because its first
    // build waits for the release.
    QCOMPARE(listed, 0);
    QMetaObject::invokeMethod(&e, &DmCoreDownloadsModule::releaseAutoStart);
    QTRY_VERIFY([&] {
        // The manager is asked in its own thread on every poll. The release was only handed over
        // to that thread, so the answer may still be false the first time.
        host->runInNetworkThread([&] { enabled = e.m_autoStartManager->isEnabled(); });
        return enabled;
    }());
    host->runInNetworkThread([&] {
        held = e.m_sortedInfos->isFirstBuildHeld();
        // The count is taken only when both ids are listed and is -1 otherwise, so the expected 2
        // means exactly these two records.
        listed = e.m_sortedInfos->indexOf(301) >= 0 && e.m_sortedInfos->indexOf(302) >= 0 ? e.m_sortedInfos->count() : -1;
    });
    QVERIFY(!held);
    QCOMPARE(listed, 2);
    QVERIFY(host->stopEngine());

    // Released once: the next start of the same module holds nothing unless asked again.
    host->dmCore()->setStartPassesHeldAtStart(false);
    QVERIFY(host->startEngine());
    // Reaches the module through the core again: the reference used above belongs to the first
    // start, and the stop has dropped that module.
    host->runInNetworkThread([&] {
        enabled = host->dmCore()->m_downloadsModule->m_autoStartManager->isEnabled();
        held = host->dmCore()->m_downloadsModule->m_sortedInfos->isFirstBuildHeld();
    });
    QVERIFY(enabled);
    QVERIFY(!held);
    QVERIFY(host->stopEngine());
}

void TstDmCoreEngine::builtInHostsLeftOutOfTheFilteredTracker_data()
{
    QTest::addColumn<QStringList>("hosts");
    QTest::addColumn<QSet<qint64>>("filtered");
    // The name covers itself and its subdomains: service.example (202) and cdn.service.example
    // (201) are left out. The host notservice.example (203) merely ends with the same letters and
    // stays.
    QTest::newRow("service hosts") << QStringList {"service.example"} << QSet<qint64> {203};
    // Nothing to leave out: one tracker serves both, so the start passes once.
    QTest::newRow("none") << QStringList() << QSet<qint64> {201, 202, 203};
}

void TstDmCoreEngine::builtInHostsLeftOutOfTheFilteredTracker()
{
    QFETCH(QStringList, hosts);
    QFETCH(QSet<qint64>, filtered);
    // Set before the engine is built, because the build decides whether the filtered tracker is an
    // object of its own.
    AppBuiltInHosts::setHosts(hosts);
    EngineHome home;
    auto host = makeEngineHost(engineOptions(home, home.modulesFolder({"downloadsweb"})));
    QVERIFY(host);
    QVERIFY(host->startEngine());
    const auto& e = *host->dmCore()->m_downloadsModule;
    // Compares the pointers: with no hosts to leave out, both members must be the same tracker,
    // and with some they must differ.
    QCOMPARE(e.m_filteredDownloadsTracker == e.m_downloadsTracker, hosts.isEmpty());
    host->runInNetworkThread([&] {
        e.m_infosKeeper->add({201, 202, 203}, {record(0x3, 10, "https://cdn.service.example/u"),
                                               record(0x3, 10, "https://service.example/u"),
                                               record(0x3, 10, "https://notservice.example/u")});
    });
    QTRY_COMPARE(e.m_downloadsTracker->allIds(), (QSet<qint64> {201, 202, 203}));
    QTRY_COMPARE(e.m_filteredDownloadsTracker->allIds(), filtered);
    QVERIFY(host->stopEngine());
    // The list is static and outlives this host, so it is emptied again for the engines started
    // after it.
    AppBuiltInHosts::setHosts({});
}

QTEST_GUILESS_MAIN(TstDmCoreEngine)
#include "tst_dmcoreengine.moc"
