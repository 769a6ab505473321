/*
 * Runs the server inside the test process and connects real client processes to it, so that
 * admission, framing, task results and the restart rule are tested over an actual socket. Commands
 * go to a client's standard input, and its printed lines, such as "closed" or "result ...", tell
 * what it saw. The tasks name a small script that leaves a marker file, which shows whether a
 * program ran. Signing is done once in initTestCase; each test then calls startServer before it
 * makes a client, and cleanup removes server and markers.
 */
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "adminservicerestart.h"
#include "admintasksprocessorserver.h"
#include "adminsvctestrig.h"

namespace {

// A client process: a copy of the test client under the name and folder a row needs.
class AdminTestClientProcess
{
public:
    // With later set, the client connects only on a "connect" command, which lets a test act
    // between process start and connection.
    AdminTestClientProcess(const QString& program, const QString& socket, bool later = false)
    {
        // Output arrives only while events are processed, so tests must poll with the QTRY macros
        // rather than read results right after a command.
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            m_output += m_process.readAllStandardOutput();
        });
        QStringList arguments{socket};
        if (later)
            arguments << QStringLiteral("later");
        m_process.start(program, arguments);
        m_process.waitForStarted(5000);
    }
    // Closing standard input lets the client end by itself; after two seconds it is killed. It
    // must be gone before the members are, as the output lambda writes to m_output, which is
    // destroyed before m_process.
    ~AdminTestClientProcess()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(2000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }

    void command(const QByteArray& line) { m_process.write(line + '\n'); }
    // Text after the last newline forms the last element: "closed\n" gives "closed" and an empty
    // entry.
    QList<QByteArray> lines() const { return m_output.split('\n'); }
    bool said(const QByteArray& line) const { return lines().contains(line); }
    QList<QByteArray> results() const
    {
        QList<QByteArray> found;
        for (const QByteArray& line : lines()) {
            // The prefix is seven characters long, so mid(7) leaves just the JSON.
            if (line.startsWith("result "))
                found << line.mid(7);
        }
        return found;
    }
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
    QByteArray m_output;
};

// Hex of a four-byte length, high byte first, then of the text. The length is a separate argument
// so that a test can announce a false one: 1048577 becomes 00100001, whatever the text's size.
QByteArray adminTestHexFrame(const QByteArray& text, quint32 length)
{
    const char head[4] = {char(length >> 24), char(length >> 16), char(length >> 8), char(length)};
    return (QByteArray(head, 4) + text).toHex();
}

// Answers update tasks with "not_implemented": a readable task without a task object.
class CreateOnlyServer : public AdminTasksProcessorServer
{
public:
    using AdminTasksProcessorServer::AdminTasksProcessorServer;

protected:
    AdminTaskProcessor* createProcessor(AdminTaskType type) override
    {
        return type == AdminTaskUpdateApp ? nullptr : AdminTasksProcessorServer::createProcessor(type);
    }
};

} // namespace

// The server over real client processes: the caller check reads who is at the
// other end of each socket from the system.
class TestAdminSvcServer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Two signers keep apart who may connect and what may run: signing the client doesn't make it
    // a signed task program.
    AdminTestSigner m_clientSigner;
    AdminTestSigner m_programSigner;
    AdminTaskPrograms m_programs;
    std::unique_ptr<AdminTasksProcessorServer> m_server;

    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString socket() const { return path(QStringLiteral("run/admin")); }

    // Extra bytes appended to the client leave it able to run but change its digest.
    bool copyClient(const QString& to, const QByteArray& extra = QByteArray())
    {
        const QString client = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/adminsvc_testclient");
        QDir().mkpath(QFileInfo(to).path());
        return adminTestWriteFile(to, adminTestReadFile(client) + extra);
    }

    void startServer(const QString& clientPath, bool createOnly = false)
    {
        // The old server has to go before the new one is built, as both use the same socket path.
        m_server.reset();
        const AdminTasksCallerCheck check(clientPath, m_clientSigner.check());
        if (createOnly)
            m_server = std::make_unique<CreateOnlyServer>(socket(), check, m_programs);
        else
            m_server = std::make_unique<AdminTasksProcessorServer>(socket(), check, m_programs);
        // A failure here returns only from this helper; the calling test goes on.
        QVERIFY(m_server->start());
    }

    // A task that runs the marker program, which writes its argument into a file named by the id.
    QByteArray markerTask(uint32_t id, double sleepSeconds = 0, AdminTaskType type = AdminTaskCreateProcess)
    {
        // Id 2 with 0.6 seconds gives "0.6" and the path ending in marker.2, the script's $1 and
        // $2. The task's wait flag is true, so its result comes after the script has ended.
        const QString args = QStringLiteral("%1 %2").arg(sleepSeconds).arg(marker(id));
        return "send " + adminTestJson(adminTestTask(id, path(QStringLiteral("marker")), args, true, type));
    }
    QString marker(uint32_t id) const { return path(QStringLiteral("marker.%1").arg(id)); }

private slots:
    void initTestCase();
    void cleanup();
    void refusesOtherCallers_data();
    void refusesOtherCallers();
    void refusesAReplacedClient();
    void admitsAndNumbersConnections();
    void answersInFinishingOrder();
    void aClosedConnectionsTaskRunsOn();
    void badInput_data();
    void badInput();
    void framesOverTheLimitClose();
    void readableTasksWithoutTaskObject();
    void restartWaitsForTheLastClient();
    void restartOfAnAbandonedTaskIsAtOnce();
};

void TestAdminSvcServer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir().mkpath(path("run/programs")));
    QVERIFY(copyClient(path("install/vlt")));
    QVERIFY(copyClient(path("install/other")));
    QVERIFY(copyClient(path("elsewhere/vlt")));
    QVERIFY(copyClient(path("unsigned/vlt"), QByteArray(1, '\0')));
    // The signer compares bytes, so this also signs install/other and elsewhere/vlt. Those two can
    // only be refused for their name or folder.
    m_clientSigner.sign(path("install/vlt"));
    QVERIFY(adminTestWriteFile(path("marker"), "#!/bin/sh\nsleep \"$1\"; echo ran > \"$2\"\n"));
    m_programSigner.sign(path("marker"));
    m_programs.checkSignature = m_programSigner.check();
    m_programs.copiesFolder = path("run/programs");
}

void TestAdminSvcServer::cleanup()
{
    m_server.reset();
    // Only ids 1 to 9 are cleared; a test using a higher one would leave its marker behind.
    for (uint32_t id = 1; id < 10; ++id)
        QFile::remove(marker(id));
}

void TestAdminSvcServer::refusesOtherCallers_data()
{
    QTest::addColumn<QString>("client");
    QTest::addColumn<QString>("installed");

    QTest::newRow("not named vlt") << "install/other" << "install/vlt";
    QTest::newRow("vlt in another folder") << "elsewhere/vlt" << "install/vlt";
    // Client and installed path are equal here, so the signature alone decides.
    QTest::newRow("unsigned vlt in the service's folder") << "unsigned/vlt" << "unsigned/vlt";
}

void TestAdminSvcServer::refusesOtherCallers()
{
    QFETCH(QString, client);
    QFETCH(QString, installed);

    startServer(path(installed));
    // Both spies exist before the client starts, so no early signal is missed.
    QSignalSpy admitted(&m_server->localServer(), &TasksProcessorLocalServer::newConnection);
    QSignalSpy messages(&m_server->localServer(), &TasksProcessorLocalServer::messageReceived);
    AdminTestClientProcess peer(path(client), socket());
    peer.command(markerTask(1));
    QTRY_VERIFY(peer.said("closed"));
    // An absence can't be polled for; the pause gives a wrongly accepted task time to show itself.
    QTest::qWait(300);
    QCOMPARE(admitted.count(), 0);
    QCOMPARE(messages.count(), 0);
    QVERIFY(peer.results().isEmpty());
    QVERIFY(!QFile::exists(marker(1)));
}

// Admission depends on the file the process really runs, not just on path and bytes: the process
// started before the swap is refused, the one started after it is admitted.
void TestAdminSvcServer::refusesAReplacedClient()
{
    const QString client = path("replaced/vlt");
    QVERIFY(copyClient(client));
    startServer(client);
    QSignalSpy admitted(&m_server->localServer(), &TasksProcessorLocalServer::newConnection);
    AdminTestClientProcess running(client, socket(), true);
    // The same signed bytes as a new file: the running process's is a deleted one.
    QVERIFY(copyClient(client));
    running.command("connect");
    running.command(markerTask(1));
    QTRY_VERIFY(running.said("closed"));
    QCOMPARE(admitted.count(), 0);
    AdminTestClientProcess fresh(client, socket());
    QTRY_COMPARE(admitted.count(), 1);
    QVERIFY(!QFile::exists(marker(1)));
}

void TestAdminSvcServer::admitsAndNumbersConnections()
{
    startServer(path("install/vlt"));
    TasksProcessorLocalServer& local = m_server->localServer();
    QSignalSpy numbers(&local, &TasksProcessorLocalServer::newConnection);
    QSignalSpy closed(&local, &TasksProcessorLocalServer::connectionClosed);
    // This signal marks a change between none and some, not each client: two connections give one
    // change, closing the first gives none, closing the second gives the next, and a third client
    // brings the count to three.
    QSignalSpy changes(&local, &TasksProcessorLocalServer::hasConnectionsChanged);

    auto first = std::make_unique<AdminTestClientProcess>(path("install/vlt"), socket());
    QTRY_COMPARE(numbers.count(), 1);
    auto second = std::make_unique<AdminTestClientProcess>(path("install/vlt"), socket());
    QTRY_COMPARE(numbers.count(), 2);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).toBool(), true);
    QVERIFY(local.hasConnections());

    // The signed client is served.
    second->command(markerTask(2));
    QTRY_COMPARE(second->results().size(), 1);
    AdminTaskResult result;
    QVERIFY(result.fromJson(second->results().first().toStdString()));
    QCOMPARE(result.id, 2u);
    QCOMPARE(result.error, std::string());
    QVERIFY(QFile::exists(marker(2)));

    first->command("close");
    QTRY_COMPARE(closed.count(), 1);
    QCOMPARE(closed.at(0).at(0).toUInt(), 1u);
    QCOMPARE(changes.count(), 1);
    second->command("close");
    QTRY_COMPARE(closed.count(), 2);
    QCOMPARE(changes.count(), 2);
    QCOMPARE(changes.at(1).at(0).toBool(), false);
    QVERIFY(!local.hasConnections());

    // Numbers are never given out again.
    first = std::make_unique<AdminTestClientProcess>(path("install/vlt"), socket());
    QTRY_COMPARE(numbers.count(), 3);
    QCOMPARE(numbers.at(0).at(0).toUInt(), 1u);
    QCOMPARE(numbers.at(1).at(0).toUInt(), 2u);
    QCOMPARE(numbers.at(2).at(0).toUInt(), 3u);
    QCOMPARE(changes.count(), 3);
}

// Both tasks come over one connection and overlap: task 1 sleeps 0.6 seconds, task 2 not at all,
// so 2 is answered first.
void TestAdminSvcServer::answersInFinishingOrder()
{
    startServer(path("install/vlt"));
    AdminTestClientProcess peer(path("install/vlt"), socket());
    peer.command(markerTask(1, 0.6));
    peer.command(markerTask(2, 0));
    QTRY_COMPARE(peer.results().size(), 2);
    AdminTaskResult first, second;
    QVERIFY(first.fromJson(peer.results().at(0).toStdString()));
    QVERIFY(second.fromJson(peer.results().at(1).toStdString()));
    QCOMPARE(first.id, 2u);
    QCOMPARE(second.id, 1u);
}

void TestAdminSvcServer::aClosedConnectionsTaskRunsOn()
{
    startServer(path("install/vlt"));
    QSignalSpy closed(&m_server->localServer(), &TasksProcessorLocalServer::connectionClosed);
    {
        AdminTestClientProcess peer(path("install/vlt"), socket());
        peer.command(markerTask(3, 0.4));
        // An entry in this folder shows that the task has begun, so the connection is closed in
        // the middle of it and not before.
        QTRY_VERIFY(!adminTestEntries(path("run/programs")).isEmpty());
        peer.command("close");
        QTRY_COMPARE(closed.count(), 1);
    }
    // Holds only if closing the connection and ending the client took less than the script's 0.4
    // seconds.
    QVERIFY(!QFile::exists(marker(3)));
    QTRY_VERIFY(QFile::exists(marker(3)));
    // Its result went nowhere, and the service serves on.
    QTRY_COMPARE(adminTestEntries(path("run/programs")), QStringList());
    AdminTestClientProcess next(path("install/vlt"), socket());
    next.command(markerTask(4));
    QTRY_COMPARE(next.results().size(), 1);
}

void TestAdminSvcServer::badInput_data()
{
    QTest::addColumn<QByteArray>("input");

    // The announced length is right in each row, so only the content is wrong. An empty text gives
    // just 00000000.
    const auto frame = [](const QByteArray& text) { return "raw " + adminTestHexFrame(text, quint32(text.size())); };
    QTest::newRow("not JSON") << frame("create_process please");
    QTest::newRow("missing id") << frame(R"({"type":"create_process","clientPid":"1"})");
    QTest::newRow("mistyped id") << frame(R"({"type":"create_process","id":"x","clientPid":"1"})");
    QTest::newRow("type outside the table") << frame(R"({"type":"format_disk","id":"5","clientPid":"1"})");
    QTest::newRow("empty frame") << frame(QByteArray());
    QTest::newRow("JSON cut short") << frame(R"({"type":"create_process","id":"5")");
}

void TestAdminSvcServer::badInput()
{
    QFETCH(QByteArray, input);

    startServer(path("install/vlt"));
    AdminTestClientProcess peer(path("install/vlt"), socket());
    peer.command(input);
    // Dropped; the connection keeps serving.
    peer.command(markerTask(6));
    QTRY_COMPARE(peer.results().size(), 1);
    // Leaves time for a late answer to the bad input. There must be none, so the single result has
    // to be that of task 6.
    QTest::qWait(100);
    QCOMPARE(peer.results().size(), 1);
    AdminTaskResult result;
    QVERIFY(result.fromJson(peer.results().first().toStdString()));
    QCOMPARE(result.id, 6u);
    QVERIFY(!peer.said("closed"));
}

void TestAdminSvcServer::framesOverTheLimitClose()
{
    startServer(path("install/vlt"));
    // One byte over 1 MiB, and the largest 32-bit value, which would be -1 if read as signed. The
    // task text itself is complete, so only the length can keep it from running.
    for (quint32 length : {quint32(1024 * 1024 + 1), quint32(0xFFFFFFFF)}) {
        AdminTestClientProcess peer(path("install/vlt"), socket());
        const QByteArray task = adminTestJson(adminTestTask(7, path("marker"), "0 " + marker(7), true));
        peer.command("raw " + adminTestHexFrame(task, length));
        QTRY_VERIFY(peer.said("closed"));
        QTest::qWait(200);
        QVERIFY(!QFile::exists(marker(7)));
    }
    // A frame cut by the closing connection runs nothing either.
    AdminTestClientProcess peer(path("install/vlt"), socket());
    const QByteArray task = adminTestJson(adminTestTask(8, path("marker"), "0 " + marker(8), true));
    // Announces the full size but sends one byte fewer, so the frame is still incomplete when the
    // connection closes.
    peer.command("raw " + adminTestHexFrame(task.left(task.size() - 1), quint32(task.size())));
    peer.command("close");
    QTRY_VERIFY(peer.said("closed"));
    QTest::qWait(200);
    QVERIFY(!QFile::exists(marker(8)));
}

void TestAdminSvcServer::readableTasksWithoutTaskObject()
{
    startServer(path("install/vlt"), true);
    AdminTestClientProcess peer(path("install/vlt"), socket());
    // No processor is made for this type here, yet the client still gets a reply with the task's
    // id and type.
    peer.command(markerTask(5, 0, AdminTaskUpdateApp));
    QTRY_COMPARE(peer.results().size(), 1);
    AdminTaskResult result;
    QVERIFY(result.fromJson(peer.results().first().toStdString()));
    QCOMPARE(result.id, 5u);
    QCOMPARE(result.type, AdminTaskUpdateApp);
    QCOMPARE(result.error, std::string("not_implemented"));
    QVERIFY(!QFile::exists(marker(5)));
}

void TestAdminSvcServer::restartWaitsForTheLastClient()
{
    startServer(path("install/vlt"));
    // Built on the current server, so it is made after startServer; as a local it ends with the
    // test, before cleanup destroys the server.
    AdminServiceRestart restart(*m_server);
    QSignalSpy quit(&restart, &AdminServiceRestart::quitRequested);
    auto asking = std::make_unique<AdminTestClientProcess>(path("install/vlt"), socket());
    QByteArray update = markerTask(1, 0, AdminTaskUpdateApp);
    // Switches the flag in the serialized text. If that text doesn't hold the key in exactly this
    // form, nothing changes and the isRequested check below fails.
    update.replace(R"("restartServerAfterUpdate":"0")", R"("restartServerAfterUpdate":"1")");
    asking->command(update);
    // The result reaches its client before the restart is due.
    QTRY_COMPARE(asking->results().size(), 1);
    QVERIFY(restart.isRequested());
    QCOMPARE(quit.count(), 0);
    // A client that came after the request keeps the service up too.
    auto later = std::make_unique<AdminTestClientProcess>(path("install/vlt"), socket());
    later->command(markerTask(2));
    QTRY_COMPARE(later->results().size(), 1);
    asking->command("close");
    QTRY_VERIFY(asking->said("closed"));
    QTest::qWait(200);
    QCOMPARE(quit.count(), 0);
    later->command("close");
    QTRY_COMPARE(quit.count(), 1);
}

// The client leaves while its task still runs, so closing the connection brings no quit yet. The
// quit comes once the task ends after about 0.4 seconds, as no client is left to wait for.
void TestAdminSvcServer::restartOfAnAbandonedTaskIsAtOnce()
{
    startServer(path("install/vlt"));
    AdminServiceRestart restart(*m_server);
    QSignalSpy quit(&restart, &AdminServiceRestart::quitRequested);
    QSignalSpy closed(&m_server->localServer(), &TasksProcessorLocalServer::connectionClosed);
    {
        AdminTestClientProcess asking(path("install/vlt"), socket());
        QByteArray update = markerTask(3, 0.4, AdminTaskUpdateApp);
        update.replace(R"("restartServerAfterUpdate":"0")", R"("restartServerAfterUpdate":"1")");
        asking.command(update);
        QTRY_VERIFY(!adminTestEntries(path("run/programs")).isEmpty());
        asking.command("close");
        QTRY_COMPARE(closed.count(), 1);
    }
    QCOMPARE(quit.count(), 0);
    QTRY_COMPARE(quit.count(), 1);
    QVERIFY(QFile::exists(marker(3)));
}

QTEST_MAIN(TestAdminSvcServer)
#include "tst_adminsvcserver.moc"
