/*
 * Checks the channel over which one process hands download jobs and window requests to another
 * through a named local socket. Some tests serve in this process and start the peer program as the
 * client; others run the client module here against a stub script, or against a fake socket with
 * no second process. QtTest calls init before each test, which sets up a new runtime directory and
 * the server name that both ends then use. Results arrive asynchronously, so they are polled,
 * while the absence of a result is checked after a fixed wait.
 */
#include <QBuffer>
#include "processsignal.h"
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <signal.h>
#include <unistd.h>

#include "appremotefrontendclientmodule.h"
#include "appurlcallprocessor.h"
#include "frontendchannelrig.h"
#include "qtabstractsocket.h"
#include "qt/misc/qtlocalserverpath.h"
#include "qtlocalsocket.h"
#include "testlogcapture.h"

namespace {

// The peer is expected beside the test binary. The path is known only once the application object
// exists, which the test main creates.
QString peerProgram()
{
    return QCoreApplication::applicationDirPath() + "/frontendpeer";
}

// Runs the peer to its end; its exit code, or -1 when it did not end in time.
int runPeer(const QStringList& args)
{
    QProcess peer;
    peer.start(peerProgram(), args);
    // Longer than the peer's own 10 s limit, so a client that never gets through normally ends
    // itself with code 4 instead of being killed here. This wait runs no event loop: a server
    // living in the calling thread handles the data later, when the test polls.
    if (!peer.waitForFinished(15000))
    {
        // The second wait reaps the killed child before its QProcess is destroyed.
        peer.kill();
        peer.waitForFinished();
        return -1;
    }
    // A crashed peer also yields -1, since exitCode() means something only after a normal exit.
    return peer.exitStatus() == QProcess::NormalExit ? peer.exitCode() : -1;
}

// A socket whose device the test swaps and whose pending bytes it sets.
class TestPendingDevice : public QBuffer
{
    Q_OBJECT
public:
    TestPendingDevice() { open(QIODevice::ReadWrite); }
    qint64 bytesToWrite() const override { return pending; }
    void wrote(qint64 bytes, qint64 left)
    {
        // Set before the signal, because a directly connected slot that asks bytesToWrite() must
        // already see what is left: wrote(10, 5) reports 10 bytes gone and 5 pending.
        pending = left;
        emit bytesWritten(bytes);
    }
    qint64 pending = 0;
};

// Never connects and always reports itself unconnected; all it offers is a device and the signal
// that the device changed.
class TestSwappableSocket : public QtAbstractSocket
{
    Q_OBJECT
public:
    void connectToServer(const QtSocketAddress&, QIODevice::OpenMode) override {}
    void disconnectFromServer() override {}
    void abort() override {}
    QIODevice* ioDevice() const override { return device; }
    bool isConnected() const override { return false; }
    SocketState state() const override { return SocketState(0); }
    AbstractError lastError() const override { return {}; }
    void setDevice(QIODevice* d)
    {
        // Stored before the signal, so that a listener calling ioDevice() gets the new device.
        // Null is allowed and means there is none.
        device = d;
        emit ioDeviceChanged();
    }
    // Not owned: the test keeps the device alive for as long as it is set here.
    QIODevice* device = nullptr;
};

// A stand-in vlt in its own folder: counts its runs and serves as the
// running user interface through the peer program.
void writeServingStub(const QString& folder, const QString& name, const QString& jobsFile)
{
    QFile stub(folder + "/vlt");
    QVERIFY(stub.open(QIODevice::WriteOnly));
    // Each run appends one line, so a second start would show as a second "run:" line. exec
    // replaces the shell with the peer, whose command line then holds the jobs file path;
    // browserHostStartsVltOnce finds the process by it. The paths stand in single quotes and so
    // must not contain one.
    stub.write(QString("#!/bin/sh\n"
                       "echo \"run:$*\" >> '%1/runs.txt'\n"
                       "exec '%2' server '%3' '%4'\n")
                   .arg(folder, peerProgram(), name, jobsFile)
                   .toUtf8());
    stub.close();
    // A newly written file is not executable, and the stub has to be started as a program.
    stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A file that is missing or cannot be opened reads as an empty list, so a test can poll it before
// the other process has created it.
QStringList fileLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

class TstFrontendChannel : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void secondInstanceHandsOverTwoUrls();
    void secondInstanceRaisesTheMainWindow();
    void remoteControlLinkReachesTheUrlCallProcessor();
    void secondServerOnTheSameNameFails();
    void listensAfterAKilledOwner();
    void peerOfAnotherUidReachesNoPart();
    void browserHostStartsVltOnce();
    void withoutTheLaunchFlagNothingStarts();
    void sentAllDataForTheWriteThatEmptiesTheBuffer();

private:
    QString m_name;
    QSharedPointer<QTemporaryDir> m_runtime;
};

void TstFrontendChannel::init()
{
    // Replacing the pointer also deletes the previous test's directory, so no files carry over.
    m_runtime = QSharedPointer<QTemporaryDir>::create();
    QFile::setPermissions(m_runtime->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Has to precede the name lookup and every peer start: a QProcess child inherits the
    // environment as it is when it starts.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
    m_name = AppRemoteFrontendServerModule::defaultServerName();
}

void TstFrontendChannel::secondInstanceHandsOverTwoUrls()
{
    // The fixed name, the same for every start by this user.
    QCOMPARE(m_name, QtLocalServerPath::userScopedName("FDE8C8BF-2449-450F-AE70-B7E4C66101D7"));
    TestFrontendServer server(m_name);
    QVERIFY(server.start());

    QProcess peer;
    peer.start(peerProgram(), {"client", m_name, "https://example.com/a", "https://example.com/b"});
    // Polling keeps this process's event loop running, so the server can answer while the peer is
    // alive.
    QTRY_VERIFY_WITH_TIMEOUT(peer.state() == QProcess::NotRunning, 15000);
    QCOMPARE(peer.exitCode(), 0);
    // The peer's exit tells only that its bytes were written; the job may be read here a little
    // later.
    QTRY_COMPARE(server.recorder()->jobs.size(), 1);
    QCOMPARE(jobLine(server.recorder()->jobs.first()), QString("https://example.com/a https://example.com/b"));
    server.stop();
}

void TstFrontendChannel::secondInstanceRaisesTheMainWindow()
{
    TestFrontendServer server(m_name);
    QVERIFY(server.start());
    QSignalSpy activate(server.server.data(), &AppRemoteFrontendServerModule::activateMainWindow);
    QProcess peer;
    peer.start(peerProgram(), {"activate", m_name});
    QTRY_VERIFY_WITH_TIMEOUT(peer.state() == QProcess::NotRunning, 15000);
    QCOMPARE(peer.exitCode(), 0);
    QTRY_COMPARE(activate.count(), 1);
    // The poll above stops at the first signal; this pause gives a duplicate time to show up.
    QTest::qWait(100);
    QCOMPARE(activate.count(), 1);
    QCOMPARE(server.recorder()->jobs.size(), 0);
}

void TstFrontendChannel::remoteControlLinkReachesTheUrlCallProcessor()
{
    TestLogCapture log;
    TestFrontendServer server(m_name, {}, TestFrontendServer::Processor::Program);
    QVERIFY(server.start());
    QSignalSpy remoteControl(server.ui->urlCallProcessor().data(), &AppUrlCallProcessor::remoteControl);
    // The peer sends the link like any download URL; telling it apart is left to the serving side.
    QCOMPARE(runPeer({"client", m_name, "vlt://remote_control?id=peer-7&password=s3cret"}), 0);
    QTRY_COMPARE(remoteControl.count(), 1);
    QCOMPARE(server.ui->urlCallProcessor()->takeRemoteControlCall(), (QPair<QString, QString>("peer-7", "s3cret")));
    // The password stays out of the log on the whole road.
    QVERIFY(log.text().contains("is a call of the program"));
    QVERIFY(!log.text().contains("s3cret"));
    QVERIFY(!log.text().contains("remote_control?"));
}

void TstFrontendChannel::secondServerOnTheSameNameFails()
{
    TestFrontendServer first(m_name);
    QVERIFY(first.start());
    TestFrontendServer second(m_name);
    QVERIFY(!second.start());
    const AbstractError error = second.server->error();
    QCOMPARE(error.code, 1);
    QCOMPARE(error.category, std::string("GenericError"));
    const QString description = QString::fromStdString(error.description);
    QVERIFY2(description.startsWith("App frontend's server listen failed.\nError: "), qPrintable(description));
    // The prefix alone is not enough: a reason has to follow, whose wording is left open.
    QVERIFY(description.size() > int(strlen("App frontend's server listen failed.\nError: ")));

    // The first keeps serving.
    QCOMPARE(runPeer({"client", m_name, "https://example.com/still"}), 0);
    QTRY_COMPARE(first.recorder()->jobs.size(), 1);
    QCOMPARE(second.recorder()->jobs.size(), 0);
}

void TstFrontendChannel::listensAfterAKilledOwner()
{
    QProcess owner;
    owner.start(peerProgram(), {"server", m_name, m_runtime->filePath("jobs.txt")});
    // Waiting for "listening" makes sure the owner already holds the name when it is killed.
    // SIGKILL cannot be caught, so it gets no chance to clean up.
    QVERIFY(owner.waitForReadyRead(10000));
    QCOMPARE(owner.readLine().trimmed(), QByteArray("listening"));
    signalChild(owner, SIGKILL);
    QVERIFY(owner.waitForFinished(5000));

    TestFrontendServer next(m_name);
    QVERIFY(next.start());
    QCOMPARE(runPeer({"client", m_name, "https://example.com/after"}), 0);
    QTRY_COMPARE(next.recorder()->jobs.size(), 1);
}

void TstFrontendChannel::peerOfAnotherUidReachesNoPart()
{
    TestFrontendServer server(m_name);
    // The peers run under this test's uid, so allowing only the next one (1001 when running as
    // 1000) makes them foreign without a second account. The cast comes first so that adding 1
    // cannot wrap.
    server.local->setAllowedPeerUid(qint64(getuid()) + 1);
    QVERIFY(server.start());
    QSignalSpy activate(server.server.data(), &AppRemoteFrontendServerModule::activateMainWindow);

    QProcess peer;
    peer.start(peerProgram(), {"client", m_name, "https://example.com/refused"});
    QProcess activator;
    activator.start(peerProgram(), {"activate", m_name});
    // There is no event to wait for when nothing should arrive, hence the fixed time. It is
    // shorter than the peers' 10 s limit, so they may still be running and are killed below.
    QTest::qWait(1500);
    QCOMPARE(server.recorder()->jobs.size(), 0);
    QCOMPARE(activate.count(), 0);
    peer.kill();
    activator.kill();
    peer.waitForFinished();
    activator.waitForFinished();
}

void TstFrontendChannel::browserHostStartsVltOnce()
{
    QTemporaryDir programs;
    const QString jobs = programs.filePath("jobs.txt");
    writeServingStub(programs.path(), m_name, jobs);
    fillFrontendChannelForTests();
    TestLogCapture log;

    AppRemoteFrontendClientModule module(QSharedPointer<QtLocalSocket>::create(), 0, false, QtSocketAddress(m_name),
                                         QSharedPointer<QtAppSettingsInMemoryManager>::create(),
                                         QSharedPointer<std::atomic<qint64>>::create(1), true);
    // Set before initialize, so that any start finds the stub and not an installed program.
    module.setLauncherProgramFolder(programs.path());
    module.initialize(true);
    auto job = module.m_parts.incomingDownloads->createJob();
    auto info = QSharedPointer<AbstractDownloadPersistentInfo>::create();
    info->source.url = QUrl("https://example.com/from-browser");
    job.request.downloads.append(info);
    // Nobody serves the name yet. The job has to outlast the start of the stub, whose server then
    // writes the URL to the jobs file.
    module.m_parts.incomingDownloads->process(job);

    QTRY_COMPARE_WITH_TIMEOUT(fileLines(jobs), QStringList{"https://example.com/from-browser"}, 15000);
    QVERIFY(module.isConnected());
    // Once, plainly: no "-service".
    QCOMPARE(fileLines(programs.filePath("runs.txt")), QStringList{"run:"});
    QCOMPARE(log.text().count("[AppServerLauncher]: launching server..."), 1);
    module.initialize(false);

    // The started vlt runs on in a session of its own; end it.
    QTest::qWait(50);
    // The test holds no handle to the started process, so it looks for one whose command line
    // contains the jobs path, which is unique to this temporary folder.
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs))
    {
        // Only numbered entries are processes ("self" would read as 0: the whole group).
        const int pid = entry.toInt();
        QFile cmdline("/proc/" + entry + "/cmdline");
        if (pid > 0 && cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(jobs.toUtf8()))
            ::kill(pid_t(pid), SIGTERM);
    }
}

void TstFrontendChannel::withoutTheLaunchFlagNothingStarts()
{
    QTemporaryDir programs;
    // The stub is in place although it must not run: a start would leave runs.txt behind as proof.
    writeServingStub(programs.path(), m_name, programs.filePath("jobs.txt"));
    fillFrontendChannelForTests();
    AppRemoteFrontendClientModule module(QSharedPointer<QtLocalSocket>::create(), 0, false, QtSocketAddress(m_name),
                                         QSharedPointer<QtAppSettingsInMemoryManager>::create(),
                                         QSharedPointer<std::atomic<qint64>>::create(1), false);
    module.setLauncherProgramFolder(programs.path());
    module.initialize(true);
    QVERIFY(!module.m_launcher);
    auto job = module.m_parts.incomingDownloads->createJob();
    // An entry without a URL is enough, as the job only has to give the module something to
    // deliver.
    job.request.downloads.append(QSharedPointer<AbstractDownloadPersistentInfo>::create());
    module.m_parts.incomingDownloads->process(job);
    QTest::qWait(1000);
    QVERIFY(!QFile::exists(programs.filePath("runs.txt")));
    module.initialize(false);
}

void TstFrontendChannel::sentAllDataForTheWriteThatEmptiesTheBuffer()
{
    auto socket = QSharedPointer<TestSwappableSocket>::create();
    TestPendingDevice first;
    // Assigned directly, without a signal, because the module that would listen is not built yet.
    socket->device = &first;
    AppRemoteFrontendClientModule module(socket, 0, false, {}, nullptr, nullptr, false);
    QSignalSpy sent(&module, &AppRemoteFrontendClientModule::sentAllData);

    // Five bytes are still pending, so no signal is due; the next write leaves 0 and brings the
    // first one.
    first.wrote(10, 5);
    QCOMPARE(sent.count(), 0);
    first.wrote(5, 0);
    QCOMPARE(sent.count(), 1);

    // After a device change only the new device counts.
    TestPendingDevice second;
    socket->setDevice(&second);
    // The old device reports an empty buffer, which would have counted before the swap; the count
    // stays at 1.
    first.wrote(1, 0);
    QCOMPARE(sent.count(), 1);
    second.wrote(3, 0);
    QCOMPARE(sent.count(), 2);

    // No device: nothing is tracked, nothing comes.
    socket->setDevice(nullptr);
    second.wrote(1, 0);
    QCOMPARE(sent.count(), 2);
}

// Provides a QCoreApplication, and so the event loop that sockets and polling need, without
// requiring a display.
QTEST_GUILESS_MAIN(TstFrontendChannel)
#include "tst_frontendchannel.moc"
