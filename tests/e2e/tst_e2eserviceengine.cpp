// A user whose settings.ini says "localSocketsClient=true": the engine runs
// as "vlt -service", and a second vlt under the desktop's X display is its
// window. The test commands the engine as another program does, over the
// same local socket, and reads what the window shows through its
// accessibility tree.
#include <QtTest>

#include "appremotebackendclientlxipcprocessor.h"
#include "appremotebackendclientmodule.h"
#include "appremotebackendservermodule.h"
#include "applaunchmode.h"
#include "files/abstractuidownloadfilecryptographichash.h"
#include "files/abstractuirenamedownloadsfilesmanager.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "lxipcuidownloadfilecryptographichashclient.h"
#include "lxipcuidownloadsmanagerclient.h"
#include "lxipcuidownloadsmodulesclient.h"
#include "lxipcuirenamedownloadsfilesmanagerclient.h"
#include "manager/abstractuidownloadsmanager.h"
#include "qtlocalsocket.h"
#include "remoteuidownloadfilecryptographichash.h"
#include "remoteuidownloadsmanager.h"
#include "remoteuidownloadsmodules.h"
#include "settings/abstractuidownloadmodule.h"
#include "remoteuirenamedownloadsfilesmanager.h"

#include "e2eaccessibility.h"
#include "e2edesktop.h"
#include "e2epayload.h"
#include "e2euser.h"
#include "wwwtestserver.h"

#include <csignal>
#include <memory>

namespace {

constexpr int ServiceStartMs = 120000;
constexpr int ServiceDownloadMs = 180000;
// It is counted against whole log lines, not parts of them, so it has to match vlt's text exactly.
const QString ServiceLaunchLine = QStringLiteral("[AppServerLauncher]: launching server...");
const QString ServiceNotConnected = QStringLiteral(
    "Not connected to the download engine: it is not running. The downloads show again once it runs.");

// The window shows every name of `names`.
bool serviceWindowShows(const E2eAccessibility& accessibility, qint64 pid, const QStringList& names,
                        QStringList* seen)
{
    *seen = accessibility.namesOf(pid);
    // A name counts when it equals a whole accessible name, not part of one. `seen` is filled
    // before the check, so a failed wait can print what the window offered instead.
    for (const QString& name : names)
        if (!seen->contains(name))
            return false;
    return true;
}

// The id of the first listed download whose source URL has exactly this text, or 0 when there is
// none. Callers wait on that 0, and m_trickledId starts with the same value.
qint64 serviceDownloadIdOf(const AbstractDownloadsInfosKeeper& infos, const QString& url)
{
    for (qint64 id : infos.ids())
        if (infos.info(id).source.url.toString() == url)
            return id;
    return 0;
}

// The lines of one process's log file, as written (time and thread first).
QStringList serviceLogOf(const QString& dataDir, qint64 pid)
{
    QStringList lines;
    // The underscores on both sides keep process ids apart: pid 42 gives "*_pid42_*.txt", which
    // does not match a name with "_pid421_". A file that cannot be opened adds no lines.
    QDirIterator it(dataDir + QStringLiteral("/logs"), {QStringLiteral("*_pid%1_*.txt").arg(pid)}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            lines += QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    return lines;
}

// The window's connection as its log last said it: ready or not.
bool serviceWindowReady(const QString& dataDir, qint64 pid)
{
    // This works in two steps. A <downloadsInfos> line first tells which composite is the engine
    // connection; then the last "ready" line of that composite gives its present state. With
    // "[QtLxIpcCompositePart #3]: <downloadsInfos> ready: 1" in the log, the text searched for is
    // "[QtLxIpcCompositePart #3]: ready: ", and the result is true when the last such line ends in
    // 1.
    const QStringList all = serviceLogOf(dataDir, pid);
    // The engine connection's processor is the composite with a downloads mirror.
    const QStringList mirror = all.filter(QStringLiteral("]: <downloadsInfos> ready: "));
    // No mirror line yet, or no readable log, gives the same answer as a lost connection. A test
    // that waits for false should therefore have seen true first.
    if (mirror.isEmpty())
        return false;
    const QString& first = mirror.first();
    const qsizetype begin = first.indexOf(QLatin1String("[QtLxIpcCompositePart #"));
    const qsizetype end = first.indexOf(QLatin1String("]: <downloadsInfos>"));
    // This also covers a missing end marker: its -1 is below any valid begin.
    if (begin < 0 || end < begin)
        return false;
    const QString root = first.mid(begin, end - begin) + QStringLiteral("]: ready: ");
    const QStringList lines = all.filter(root);
    // The log grows with each change, so the last line decides and earlier ones are ignored. The
    // line starts with time and thread, which is why its end is compared and not the whole.
    return !lines.isEmpty() && lines.last().endsWith(root + QLatin1Char('1'));
}

// The checksum comes from the system's own tool, so the engine's result is compared with an
// independent one. The tool prints the checksum, then spaces and the path, so the text before the
// first space is the answer. A tool that does not start, takes over 30 s or fails gives an empty
// string, which the caller has to rule out.
QString sha256sumOf(const QString& path)
{
    QProcess sum;
    sum.start(QStringLiteral("sha256sum"), {path});
    if (!sum.waitForFinished(30000) || sum.exitCode() != 0)
        return {};
    return QString::fromLatin1(sum.readAllStandardOutput().split(' ').value(0));
}

} // namespace

// Qt Test runs the slots in the order of their declaration, and these build on each other. The
// download handed over in one test is paused, renamed and offered again in the next ones, the
// killed engine's successor must still list it under its new name, and the last test ends both
// processes. Moving a slot or running one alone breaks those after it that need m_trickledId or
// the renamed file.
class TestE2eServiceEngine : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void windowListsWhatTheAllInOneRunStored();
    void aSecondEngineEndsQuietly();
    void aHandedOverUrlIsDownloadedByTheEngine();
    void pauseResumeRenameAndHashThroughTheEngine();
    void theSameUrlAgainAsksTheWindowFirst();
    void aPeerWatchesABoundedNumberOfCustomInfos();
    void aKilledEngineIsStartedAgainByTheWindow();
    void quittingTheWindowShutsTheEngineDown();

private:
    // The ready lines of all the user's vlts so far, earlier runs included. A test therefore takes
    // the count before a start and waits for it to grow by one for each process.
    int readyLines() const { return int(m_user->logLines().count(QString::fromLatin1(E2eReadyLine))); }
    // This test's own connection to the engine, as another program makes one.
    bool connectTestClient();

    // Members are destroyed in reverse order, so the desktop, declared first, outlives the user
    // built on it and the processes that show their windows there.
    std::unique_ptr<E2eDesktop> m_desktop;
    std::unique_ptr<WwwTestServer> m_www;
    std::unique_ptr<E2eUser> m_user;
    std::unique_ptr<E2eAccessibility> m_accessibility;
    std::unique_ptr<QProcess> m_engine;
    std::unique_ptr<QProcess> m_window;
    // Null until a test first needs it. The test that kills the engine drops it beforehand.
    QSharedPointer<AppRemoteBackendClientModule> m_client;
    QByteArray m_stored;
    // The expected content of the file on disk, compared after the resumed transfer and again
    // after the rename.
    QByteArray m_trickled;
    QString m_trickledUrl;
    // 0 until the engine lists the download; the tests that need it check for that first.
    qint64 m_trickledId = 0;
};

void TestE2eServiceEngine::initTestCase()
{
    QVERIFY2(QFileInfo(E2eUser::vltProgram()).isExecutable(), qPrintable(E2eUser::vltProgram()));
    m_desktop = std::make_unique<E2eDesktop>();
    QVERIFY2(m_desktop->isReady(), "Xvfb and the session bus start");
    m_www = std::make_unique<WwwTestServer>();
    m_stored = e2ePayload(256 << 10, 11);
    m_www->serveFile("/stored.bin", m_stored);
    // About 15 s at 20 kB a tick: long enough to pause it on the way.
    m_trickled = e2ePayload(3 << 20, 12);
    m_www->serveFile("/trickled.bin", m_trickled, 2 << 10);
    m_trickledUrl = QString::fromLatin1(m_www->url("/trickled.bin"));
    m_user = std::make_unique<E2eUser>(*m_desktop);
    // A process gets its environment when it starts, so this precedes the first start. It makes Qt
    // publish the accessibility tree even when no assistive tool is running.
    m_user->setEnv(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    // The clients of this test find the engine's socket in the user's runtime folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_user->path(QStringLiteral("run"))));

    // Before the key: the all-in-one program stores a download.
    auto allInOne = m_user->start({QStringLiteral("--hidden")});
    QVERIFY2(m_user->waitUntilReady(1, ServiceStartMs), qPrintable(m_user->logTail()));
    const QString storedUrl = QString::fromLatin1(m_www->url("/stored.bin"));
    // This second vlt ends once it has handed the URL to the running one. Its exit code speaks for
    // the hand-over; the transfer itself is awaited separately below.
    const E2eUser::Run handed = m_user->run({QStringLiteral("-s"), storedUrl}, 60000);
    QVERIFY2(handed.ended && handed.exitCode == 0, handed.err.constData());
    QTRY_VERIFY2_WITH_TIMEOUT(m_user->downloadOf(storedUrl).completed(), qPrintable(m_user->logTail()),
                              ServiceDownloadMs);
    int exitCode = -1;
    // The all-in-one program has to be gone before the engine starts, so that the engine shows a
    // download it read from storage and not one it made itself.
    QVERIFY(e2eTerminate(*allInOne, &exitCode));
    QCOMPARE(exitCode, 0);

    // Written between the runs, so the engine and the window both start with the key in place.
    QVERIFY(m_user->storeIniValue(QStringLiteral("localSocketsClient"), QStringLiteral("true")));
    // The all-in-one run has already left its ready line in the log. If the count is 1 here, the
    // engine is ready at 2 and the window at 3.
    const int before = readyLines();
    m_engine = m_user->start({QStringLiteral("-service")});
    QVERIFY2(m_user->waitUntilReady(before + 1, ServiceStartMs), qPrintable(m_user->logTail()));
    // The key did not make the engine a window: "-service" wins.
    QVERIFY2(m_user->logLines().filter(QStringLiteral("App mode: ")).join('\n').contains("backend"),
             qPrintable(m_user->logTail()));
    // Without arguments the key alone makes this process a window. It starts after the engine is
    // ready, so that it finds m_engine and has no reason to launch another, which the kill test
    // would then miss.
    m_window = m_user->start({});
    QVERIFY2(m_user->waitUntilReady(before + 2, ServiceStartMs), qPrintable(m_user->logTail()));
    m_accessibility = std::make_unique<E2eAccessibility>(m_desktop->busAddress());
    QVERIFY2(m_accessibility->isConnected(), "the session bus starts the accessibility bus");
}

void TestE2eServiceEngine::cleanupTestCase()
{
    // Runs even when initTestCase() failed half way, so the client and the user may both be null.
    // The client disconnects before the engine it talks to is ended.
    if (m_client)
        m_client->initialize(false);
    m_client.reset();
    if (m_user)
        m_user->terminateVlts();
}

bool TestE2eServiceEngine::connectTestClient()
{
    // A live connection is shared by the tests. One that has been lost is shut down and replaced
    // by a new client, so references taken from the old m_client must not be kept across this
    // call.
    if (m_client && m_client->isReady())
        return true;
    if (m_client)
        m_client->initialize(false);
    // Connect field 0: this client launches nothing.
    m_client = QSharedPointer<AppRemoteBackendClientModule>::create(
        QSharedPointer<AppLaunchMode>::create(), QSharedPointer<QtLocalSocket>::create(), 0, false, false, true, false,
        QtSocketAddress(AppRemoteBackendServerModule::localServerName()), QThread::currentThread());
    m_client->initialize(true);
    // initialize(true) returns before the connection stands. qWaitFor runs this thread's event
    // loop meanwhile, which the client needs to get its replies.
    return QTest::qWaitFor([this] { return m_client->isReady(); }, 30000);
}

void TestE2eServiceEngine::windowListsWhatTheAllInOneRunStored()
{
    // The window runs no engine of its own: the engine process serves it.
    const QStringList lines = m_user->logLines();
    QVERIFY2(lines.filter(QStringLiteral("App mode: ")).join('\n').contains("frontend"), qPrintable(m_user->logTail()));
    // This compares a whole line, so the frontend module must have finished its start, not just
    // begun it.
    QVERIFY(lines.contains(QStringLiteral("[AppAbstractUiLxIpcConnectedFrontendModule]: initialize(1) finished")));
    QStringList seen;
    // The list reaches the window through the engine's connection, some time after the ready line,
    // so it is polled.
    QTRY_VERIFY2_WITH_TIMEOUT(
        serviceWindowShows(*m_accessibility, m_window->processId(), {QStringLiteral("stored.bin")}, &seen),
        qPrintable(seen.join(QLatin1String(" | "))), 60000);
    const QString artifacts = qEnvironmentVariable("VLT_E2E_ARTIFACTS", QDir::tempPath());
    QDir().mkpath(artifacts);
    QVERIFY(m_desktop->screenshot(artifacts + QStringLiteral("/service-engine-window.png")));
}

// As a window's launcher starts one when it does not see the running engine yet.
void TestE2eServiceEngine::aSecondEngineEndsQuietly()
{
    const E2eUser::Run run = m_user->run({QStringLiteral("-service")}, 60000);
    QVERIFY(run.ended);
    QCOMPARE(run.exitCode, 0);
    // The exit code alone would not show that the first engine survived the second one's start.
    QVERIFY(m_engine->state() == QProcess::Running);
    // It never brought the window up.
    QVERIFY(m_user->logLines().filter(QStringLiteral("asked the running instance to show its main window")).isEmpty());
}

void TestE2eServiceEngine::aHandedOverUrlIsDownloadedByTheEngine()
{
    const E2eUser::Run run = m_user->run({QStringLiteral("-s"), m_trickledUrl}, 60000);
    QVERIFY(run.ended);
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QVERIFY(connectTestClient());
    const auto& infos = *m_client->processor->downloadsInfos;
    // The assignment inside the condition is intended: each retry stores the id found, and the
    // wait ends when it is no longer 0. The later tests use the value stored here.
    QTRY_VERIFY2_WITH_TIMEOUT((m_trickledId = serviceDownloadIdOf(infos, m_trickledUrl)) != 0,
                              qPrintable(m_user->logTail()), 60000);
    QStringList seen;
    QTRY_VERIFY2_WITH_TIMEOUT(
        serviceWindowShows(*m_accessibility, m_window->processId(), {QStringLiteral("trickled.bin")}, &seen),
        qPrintable(seen.join(QLatin1String(" | "))), 60000);
}

void TestE2eServiceEngine::pauseResumeRenameAndHashThroughTheEngine()
{
    QVERIFY(m_trickledId != 0);
    QVERIFY(connectTestClient());
    // These references point into m_client, so connectTestClient() must not be called again while
    // they are in use.
    const auto& p = *m_client->processor;
    auto* manager = p.downloadsManagerClient->manager().data();
    const auto running = [&] { return p.downloadsRunTimeInfos->info(m_trickledId).live->running; };
    const auto finished = [&] {
        return (p.downloadsInfos->info(m_trickledId).flags & AbstractDownloadPersistentInfo::FlagFinished) != 0;
    };
    // A finished transfer ends this wait too, so one that ran too fast fails at the next line with
    // a clear message and not as a timeout.
    QTRY_VERIFY_WITH_TIMEOUT(running() || finished(), 60000);
    QVERIFY2(!finished(), "the transfer is throttled; it must still run");
    manager->stopDownload(m_trickledId, false);
    QTRY_VERIFY_WITH_TIMEOUT(!running(), 30000);
    // The transfer must have stopped because of the command. Had it run to its end, running()
    // would be false as well and the resume below would prove nothing.
    QVERIFY(!finished());
    manager->startDownload(m_trickledId, false);
    // Completion is read from the user's stored downloads, not from the client's mirror, so it
    // also shows that the engine wrote the result down.
    QTRY_VERIFY2_WITH_TIMEOUT(m_user->downloadOf(m_trickledUrl).completed(), qPrintable(m_user->logTail()),
                              ServiceDownloadMs);
    const QString original = m_user->downloadsDir() + QStringLiteral("/trickled.bin");
    // Comparing each byte shows that the resumed part joined the first without a gap or an
    // overlap.
    QVERIFY(e2eFileHolds(original, m_trickled));

    auto* rename = p.renameFilesClient->manager().data();
    // The spy is in place before the request goes out, so the answer cannot slip past it. The same
    // holds for the hash below.
    QSignalSpy renamed(rename, &AbstractUiRenameDownloadsFilesManager::finished_nonQml);
    rename->renameFile(m_trickledId, 0, QStringLiteral("renamed.bin"));
    QTRY_COMPARE_WITH_TIMEOUT(renamed.size(), 1, 30000);
    QCOMPARE(renamed.first().at(1).value<AbstractError>().code, 0);
    const QString moved = m_user->downloadsDir() + QStringLiteral("/renamed.bin");
    QVERIFY(e2eFileHolds(moved, m_trickled));
    // The old name must be gone: a copy under the new name would pass the check above.
    QVERIFY(!QFileInfo::exists(original));
    QStringList seen;
    // The rename was asked for by this test's client, so the window can know the new name only
    // through the engine.
    QTRY_VERIFY2_WITH_TIMEOUT(
        serviceWindowShows(*m_accessibility, m_window->processId(), {QStringLiteral("renamed.bin")}, &seen),
        qPrintable(seen.join(QLatin1String(" | "))), 60000);

    auto* hash = p.filesHashClient->manager().data();
    QSignalSpy hashed(hash, &AbstractUiDownloadFileCryptographicHash::finished_nonQml);
    hash->calculate(m_trickledId, 0, AbstractDownloadsUi::Sha256);
    QTRY_COMPARE_WITH_TIMEOUT(hashed.size(), 1, 60000);
    QCOMPARE(hashed.first().at(3).value<AbstractError>().code, 0);
    const QString expected = sha256sumOf(moved);
    // sha256sumOf() gives an empty string on failure, and an empty result from the engine would
    // then compare equal.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(hashed.first().at(2).toString(), expected);
}

void TestE2eServiceEngine::theSameUrlAgainAsksTheWindowFirst()
{
    QVERIFY(m_trickledId != 0);
    const E2eUser::Run run = m_user->run({QStringLiteral("-s"), m_trickledUrl}, 60000);
    QVERIFY(run.ended);
    // The engine's question reaches the window, whose user skips the new one.
    QStringList seen;
    QTRY_VERIFY2_WITH_TIMEOUT(serviceWindowShows(*m_accessibility, m_window->processId(),
                                                 {QStringLiteral("The download already exists")}, &seen),
                              qPrintable(seen.join(QLatin1String(" | "))), 60000);
    const QString artifacts = qEnvironmentVariable("VLT_E2E_ARTIFACTS", QDir::tempPath());
    QVERIFY(m_desktop->screenshot(artifacts + QStringLiteral("/service-engine-merge.png")));
    // The user clicks "Skip" with the mouse.
    QRect skip;
    // The button's place is needed for the click, so this waits until it has a rectangle that is
    // not empty.
    QVERIFY(QTest::qWaitFor(
        [&] {
            skip = m_accessibility->extentsOf(m_window->processId(), QStringLiteral("Skip"), QStringLiteral("push button"));
            return !skip.isEmpty();
        },
        30000));
    QVERIFY(m_desktop->click(skip.center()));
    // The engine hears the window's answer: the new one goes into the old one.
    const QString answered = QStringLiteral("got <choose> response for all #X --> #%1 downloads").arg(m_trickledId);
    // The log line names the old download as the target: with id 2 it ends in "--> #2 downloads".
    // It must appear before the list is counted, or the count could be taken ahead of the answer.
    QTRY_VERIFY2_WITH_TIMEOUT(!m_user->logLines().filter(answered).isEmpty(),
                              qPrintable(m_user->logLines().filter(QStringLiteral("choose")).join('\n')), 30000);
    QVERIFY(connectTestClient());
    const auto& infos = *m_client->processor->downloadsInfos;
    // Counts each entry with this URL in the engine's list. One means that the repeated hand-over
    // left no second entry behind.
    int withUrl = 0;
    for (qint64 id : infos.ids())
        withUrl += infos.info(id).source.url.toString() == m_trickledUrl ? 1 : 0;
    QCOMPARE(withUrl, 1);
}

// Another program asks the engine to watch more custom values of a module
// than it keeps for one peer: each id is answered once, and the engine
// refuses to watch those past the bound.
void TestE2eServiceEngine::aPeerWatchesABoundedNumberOfCustomInfos()
{
    QVERIFY(connectTestClient());
    const auto modules = m_client->processor->downloadsModulesClient->manager();
    // The modules arrive after the connection is ready, so the first uid cannot be taken at once.
    QTRY_VERIFY_WITH_TIMEOUT(!modules->modulesUids().isEmpty(), 30000);
    const QString uid = modules->modulesUids().first();
    AbstractUiDownloadModule* module = modules->module(uid);
    QVERIFY(module);
    // This has to equal the engine's own limit, because the number is also part of the refusal
    // line searched for below.
    constexpr int Bound = 256;
    constexpr int Past = 5;
    QSignalSpy answered(module, &AbstractUiDownloadModule::customInfoChanged);
    // 261 different ids are asked for. Numbers 0 to 255 fill the bound, and 256 to 260 are the
    // five to be refused. Each call returns an invalid value, since the answer comes later by
    // signal.
    for (int i = 0; i < Bound + Past; ++i)
        QVERIFY(!module->getCustomInfo(QStringLiteral("e2e-unknown-%1").arg(i)).isValid());
    QTRY_COMPARE_WITH_TIMEOUT(answered.size(), Bound + Past, 30000);
    const QString refusedLine = QStringLiteral("[LxIpcUiDownloadModuleServer]: %1: the peer watches %2 custom-info ids "
                                               "already; one more is refused").arg(uid).arg(Bound);
    QTRY_COMPARE_WITH_TIMEOUT(int(m_user->logLines().filter(refusedLine).size()), Past, 30000);
    // 261 signals could still hide one id answered twice and another not at all. 261 different ids
    // among them rule that out.
    QSet<QString> ids;
    for (const QList<QVariant>& answer : answered)
        ids.insert(answer.first().toString());
    QCOMPARE(int(ids.size()), Bound + Past);
    // Asked again, a refused id is answered from the peer's cache, not refused again.
    QVERIFY(module->hasCustomInfoValue(QStringLiteral("e2e-unknown-%1").arg(Bound)));
    module->getCustomInfo(QStringLiteral("e2e-unknown-%1").arg(Bound));
    // A line that should not appear cannot be waited for, so a repeated refusal gets a fixed half
    // second to reach the log.
    QTest::qWait(500);
    QCOMPARE(int(m_user->logLines().filter(refusedLine).size()), Past);
}

void TestE2eServiceEngine::aKilledEngineIsStartedAgainByTheWindow()
{
    if (m_client)
        m_client->initialize(false);
    m_client.reset();
    // Both counts are taken before the kill, since the window may launch a new engine at once.
    const int launchesBefore = int(m_user->logLines().count(ServiceLaunchLine));
    const int readyBefore = readyLines();
    // The window must have been ready before the kill; otherwise the wait for "not ready" below
    // could pass without any connection having been lost.
    QVERIFY(serviceWindowReady(m_user->dataDir(), m_window->processId()));
    QVERIFY(e2eKill(*m_engine));
    m_engine.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!serviceWindowReady(m_user->dataDir(), m_window->processId()), 30000);
    // The window says so on its screen, in place of a list that no longer follows the engine.
    QStringList seen;
    // The result is kept and checked after the screenshot, so that a picture exists also when the
    // notice did not show.
    const bool saidSo = QTest::qWaitFor(
        [&] {
            // Both conditions are tested on the same reading of the window: the notice is there
            // and the old list is gone.
            return serviceWindowShows(*m_accessibility, m_window->processId(), {ServiceNotConnected}, &seen) &&
                   !seen.contains(QStringLiteral("stored.bin"));
        },
        30000);
    const QString artifacts = qEnvironmentVariable("VLT_E2E_ARTIFACTS", QDir::tempPath());
    QVERIFY(m_desktop->screenshot(artifacts + QStringLiteral("/service-engine-killed.png")));
    QVERIFY2(saidSo, qPrintable(seen.join(QLatin1String(" | "))));
    // The test started the engine: no launch of the window's waits out a back-off.
    QTRY_VERIFY2_WITH_TIMEOUT(m_user->logLines().count(ServiceLaunchLine) > launchesBefore,
                              qPrintable(m_user->logTail()), 30000);
    // The new engine is the window's doing, not the test's, so m_engine stays null and the log is
    // what shows that it is up.
    QVERIFY2(m_user->waitUntilReady(readyBefore + 1, ServiceStartMs), qPrintable(m_user->logTail()));
    QTRY_VERIFY_WITH_TIMEOUT(serviceWindowReady(m_user->dataDir(), m_window->processId()), 60000);
    QVERIFY(m_window->state() == QProcess::Running);
    QTRY_VERIFY2_WITH_TIMEOUT(serviceWindowShows(*m_accessibility, m_window->processId(),
                                                 {QStringLiteral("stored.bin"), QStringLiteral("renamed.bin")}, &seen),
                              qPrintable(seen.join(QLatin1String(" | "))), 60000);
    // `seen` holds the reading that ended the wait above, so the list and the missing notice
    // belong to the same moment.
    QVERIFY(!seen.contains(ServiceNotConnected));
    // Lost once and connected again, in that order.
    const QStringList states = m_user->logLines().filter(QStringLiteral("[AppRemoteUiFrontendSimpleAsyncLoadManager]: "));
    // Only the last two states count, because the window's first connection may have logged one
    // before them: connected, lost, connected passes.
    QVERIFY2(states.size() >= 2 && states.at(states.size() - 2).endsWith(QStringLiteral("the engine's connection is lost")) &&
                 states.last().endsWith(QStringLiteral("connected to the engine")),
             qPrintable(states.join('\n')));
}

void TestE2eServiceEngine::quittingTheWindowShutsTheEngineDown()
{
    const QString stopLine = QStringLiteral("[AppModule]: initializeSelfAfter(0) finished");
    // Earlier runs have stopped and logged this line too. With 3 of them here, the window and the
    // engine have to bring it to 5.
    const int stopsBefore = int(m_user->logLines().count(stopLine));
    int exitCode = -1;
    QVERIFY(e2eTerminate(*m_window, &exitCode));
    QCOMPARE(exitCode, 0);
    // The window's shutdown asked the engine to end: both stopped in order.
    QTRY_VERIFY2_WITH_TIMEOUT(m_user->logLines().count(stopLine) >= stopsBefore + 2, qPrintable(m_user->logTail()),
                              60000);
    QVERIFY(m_user->terminateVlts(1));
    // Each object was used in its own thread: Qt says so on standard error otherwise.
    for (const QString& name : QDir(m_user->path(QStringLiteral("."))).entryList({QStringLiteral("vlt-*.err")})) {
        QFile err(m_user->path(name));
        QVERIFY(err.open(QIODevice::ReadOnly));
        const QByteArray text = err.readAll();
        // The two phrases cover Qt's usual thread warnings, such as timers stopped "from another
        // thread".
        QVERIFY2(!text.contains("in a different thread") && !text.contains("from another thread"),
                 qPrintable(name + QLatin1String(": ") + QString::fromUtf8(text)));
    }
    // The row is still found by its URL after the rename, the killed engine and the final
    // shutdown.
    const E2eDownloadRow row = m_user->downloadOf(m_trickledUrl);
    QVERIFY(row.completed());
    QVERIFY(QFileInfo::exists(m_user->downloadsDir() + QStringLiteral("/renamed.bin")));
}

QTEST_MAIN(TestE2eServiceEngine)
#include "tst_e2eserviceengine.moc"
