/*
 * Runs the admin task client against a QLocalServer in the same process, with the test playing the
 * service. Messages travel as frames: four length bytes, highest first, then UTF-8 text. Most
 * tests begin with connectPair, which leaves the client in m_client and the server's end in
 * m_served; they then write at one end and look at the other. No event loop runs in between, so
 * the blocking wait calls are what moves the data and fires the signals.
 */
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <unistd.h>

#include "qt/admintasksprocessor/admintasksprocessorclient.h"
#include "qt/admintasksprocessor/admintasksserverpath.h"
#include "qt/admintasksprocessor/tasksprocessorlocalserverconnection.h"

namespace {

// Builds the frame by hand so that the expected bytes don't depend on the code under test. The
// length counts bytes: 300 gives 00 00 01 2c.
QByteArray adminFrame(const QByteArray& text)
{
    const quint32 n = quint32(text.size());
    const char head[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    return QByteArray(head, 4) + text;
}

// Id 5 and exit code 3 differ from the defaults of 0, so a result that was not filled in can't
// pass for this one.
const QByteArray adminResultText = R"({"createProcess":{"exitCode":"3"},"error":"","id":"5","type":"update_app"})";

} // namespace

class TestAdminTasksClient : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<QLocalServer> m_server;
    std::unique_ptr<AdminTasksProcessorClient> m_client;
    // Belongs to m_server, as Qt makes pending connections children of their server. It is gone
    // once m_server is reset, so use it only after a new connectPair.
    QLocalSocket* m_served = nullptr;

    // A client of this user connected to a fresh server; m_served is the server's end.
    bool connectPair(qint64 expectedUid = qint64(::getuid()))
    {
        // A test may call this twice. The old client goes before the server it is connected to.
        m_client.reset();
        m_server = std::make_unique<QLocalServer>();
        const QString path = m_dir.filePath(QStringLiteral("admin"));
        // A socket file left by an earlier server would make listen fail.
        QLocalServer::removeServer(path);
        if (!m_server->listen(path))
            return false;
        m_client = std::make_unique<AdminTasksProcessorClient>(path);
        // Has to come before connecting: the client expects root by default, while this server
        // runs as the current user.
        m_client->setExpectedServerUid(expectedUid);
        m_client->connectToServer();
        // A local connect completes as soon as the server listens, so one thread can wait for the
        // client first and accept afterwards.
        const bool connected = m_client->waitForConnected(5000);
        // Accepted even when the client gave up, because the test of the refused server still
        // looks at this end.
        m_served = m_server->waitForNewConnection(5000) ? m_server->nextPendingConnection() : nullptr;
        return connected && m_served;
    }

    QLocalSocket* clientSocket() const { return m_client->connection()->socket(); }

    // The served end writes; the client's socket takes what arrived.
    void serve(const QByteArray& bytes)
    {
        m_served->write(bytes);
        // Without an event loop the bytes would stay in Qt's write buffer. The wait on the
        // client's socket then emits readyRead, so messages are delivered inside this call.
        m_served->flush();
        clientSocket()->waitForReadyRead(2000);
    }

private slots:
    void cleanup();
    void sendsOneFramePerMessage();
    void deliversFramesInOrder();
    void completesAFrameSplitAtEveryByte();
    void blockingReadsSkipEmptyFramesAndBadResults();
    void closesOnAFrameOverTheLimit();
    void nobodyServingAnswersAtOnce();
    void refusesAServerOfAnotherUser();
    void sendsTasksAsJson();
    void bareNamesGoToTheServiceFolder();
    void installationNamesTheFolder_data();
    void installationNamesTheFolder();
};

void TestAdminTasksClient::cleanup()
{
    // Same order as in connectPair: the client first, then the server together with m_served.
    m_client.reset();
    m_server.reset();
}

void TestAdminTasksClient::sendsOneFramePerMessage()
{
    QVERIFY(connectPair());
    // 298 letters and one "é" of two bytes make 299 characters but 300 bytes. A length counted in
    // characters would be sent as 12b instead of 12c.
    const QByteArray utf8 = QString(298, QLatin1Char('a')).toUtf8() + "\xc3\xa9";
    QCOMPARE(utf8.size(), 300);
    m_client->sendMessage(QString::fromUtf8(utf8));
    QVERIFY(m_client->waitForBytesWritten(2000));
    QByteArray got;
    // 304 is 4 bytes of length plus 300 of text. They may arrive in pieces; a timeout ends the
    // loop short and the comparisons then fail.
    while (got.size() < 304 && m_served->waitForReadyRead(2000))
        got += m_served->readAll();
    QCOMPARE(got.left(4).toHex(), QByteArray("0000012c"));
    QCOMPARE(got.mid(4), utf8);
}

void TestAdminTasksClient::deliversFramesInOrder()
{
    QVERIFY(connectPair());
    QSignalSpy messages(m_client->connection(), &TasksProcessorLocalServerConnection::messageReceived);
    // The empty frame in the middle gives no message and must not hold up the one behind it.
    serve(adminFrame("one") + adminFrame(QByteArray()) + adminFrame("two"));
    QCOMPARE(messages.count(), 2);
    QCOMPARE(messages.at(0).at(0).toString(), QStringLiteral("one"));
    QCOMPARE(messages.at(1).at(0).toString(), QStringLiteral("two"));
}

void TestAdminTasksClient::completesAFrameSplitAtEveryByte()
{
    QVERIFY(connectPair());
    QSignalSpy messages(m_client->connection(), &TasksProcessorLocalServerConnection::messageReceived);
    QSignalSpy results(m_client.get(), &AdminTasksProcessorClient::gotTaskResult);
    const QByteArray frame = adminFrame(adminResultText);
    for (int i = 0; i < frame.size(); ++i) {
        // Checked before each byte, the last one included, so neither a split length nor a partial
        // text may produce a message.
        QCOMPARE(messages.count(), 0);
        serve(frame.mid(i, 1));
    }
    QCOMPARE(messages.count(), 1);
    QCOMPARE(results.count(), 1);
    AdminTaskResult result;
    QVERIFY(m_client->takeTaskResult(result));
    QCOMPARE(result.createProcess.exitCode, 3);
    // A result is handed out once; the queue is empty again after the first take.
    QVERIFY(!m_client->takeTaskResult(result));
}

void TestAdminTasksClient::blockingReadsSkipEmptyFramesAndBadResults()
{
    QVERIFY(connectPair());
    AdminTaskResult result;
    m_served->write(adminFrame(QByteArray()));
    m_served->flush();
    // The empty frame doesn't count as an answer, so the wait runs out.
    QVERIFY(!m_client->waitForTaskResult(result, 100));
    // A frame cut after its length and part of its text completes on a later call.
    const QByteArray frame = adminFrame(adminResultText);
    m_served->write(frame.left(10));
    m_served->flush();
    // Ten bytes have arrived, the 4 of the length and 6 of the text. The failed wait must keep
    // them, or the rest would be read as a new length.
    QVERIFY(!m_client->waitForTaskResult(result, 100));
    m_served->write(frame.mid(10) + adminFrame("hello") + adminFrame(R"({"type":"update_app","id":7,"error":""})") +
                    adminFrame(adminResultText));
    m_served->flush();
    // Four frames are now waiting, and each call uses up one: the good result, two bad ones, and a
    // good one again.
    QVERIFY(m_client->waitForTaskResult(result, 2000));
    QCOMPARE(result.id, 5u);
    // Cleared so that the id 0 below proves the bad messages left the result alone; otherwise the
    // 5 from before would still stand.
    result = AdminTaskResult();
    QVERIFY(!m_client->waitForTaskResult(result, 2000)); // hello
    QVERIFY(!m_client->waitForTaskResult(result, 2000)); // an id that is no string
    QCOMPARE(result.id, 0u);
    QVERIFY(m_client->waitForTaskResult(result, 2000));
    QCOMPARE(result.id, 5u);
    // A text that can't be read costs only its own frame, unlike a length over the limit, which
    // ends the connection.
    QVERIFY(m_client->isConnected());
}

// Before, the length was taken as sent and the client waited for 2 MiB.
void TestAdminTasksClient::closesOnAFrameOverTheLimit()
{
    QVERIFY(connectPair());
    QSignalSpy closed(m_client.get(), &TasksProcessorLocalClient::disconnected);
    // Only 64 of the announced 2097152 bytes follow, so the close must come from the length alone.
    serve(QByteArray::fromHex("00200000") + QByteArray(64, 'x'));
    QVERIFY(!m_client->isConnected());
    QCOMPARE(closed.count(), 1);
    AdminTaskResult result;
    QVERIFY(!m_client->waitForTaskResult(result, 100));

    // The same through the blocking read. The length ffffffff is 4294967295 unsigned but -1 as a
    // signed number, which would slip under an upper limit.
    QVERIFY(connectPair());
    m_served->write(QByteArray::fromHex("ffffffff"));
    m_served->flush();
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!m_client->waitForTaskResult(result, 5000));
    // Well below the 5000 ms allowed, so the wait ended because of the close and not by timeout.
    QVERIFY(timer.elapsed() < 2000);
    QVERIFY(!m_client->isConnected());
}

void TestAdminTasksClient::nobodyServingAnswersAtOnce()
{
    AdminTasksProcessorClient client(m_dir.filePath(QStringLiteral("nobody")));
    QSignalSpy connected(&client, &TasksProcessorLocalClient::connected);
    client.connectToServer();
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!client.waitForConnected(30000));
    // Nobody listens on that path, so the failure is known at once and the 30 seconds must not be
    // used up.
    QVERIFY(timer.elapsed() < 1000);
    QVERIFY(!client.isConnected());
    AdminTaskResult result;
    QVERIFY(!client.waitForTaskResult(result, 100));
    QCOMPARE(connected.count(), 0);
}

// The service runs as root; a server of anybody else gets no task.
void TestAdminTasksClient::refusesAServerOfAnotherUser()
{
    // The server runs under this user's uid, so expecting the next one up must fail. connectPair
    // still sets m_served.
    QVERIFY(!connectPair(qint64(::getuid()) + 1));
    QVERIFY(!m_client->isConnected() && !m_client->isPeerVerified());
    AdminTask task;
    m_client->sendTask(task);
    // False because nothing was queued: the task is dropped rather than kept for later.
    QVERIFY(!m_client->waitForBytesWritten(100));
    QVERIFY(m_served);
    // The server's end sees the close and never a byte.
    m_served->waitForReadyRead(200);
    QCOMPARE(m_served->bytesAvailable(), 0);
    // Without setExpectedServerUid the client expects uid 0, which is root.
    QCOMPARE(AdminTasksProcessorClient(QStringLiteral("x")).expectedServerUid(), 0);
}

void TestAdminTasksClient::sendsTasksAsJson()
{
    QVERIFY(connectPair());
    AdminTask task;
    task.type = AdminTaskUpdateApp;
    task.id = 5;
    m_client->sendTask(task);
    task.type = AdminTaskType(9); // cannot be written: an empty frame
    m_client->sendTask(task);
    QVERIFY(m_client->waitForBytesWritten(2000));
    // Wraps the server's end in the connection class so that readMessage takes off the length and
    // returns the text.
    TasksProcessorLocalServerConnection served(m_served);
    const QString text = served.readMessage(2000);
    AdminTask back;
    QVERIFY(back.fromJson(text.toStdString()));
    QCOMPARE(back.id, 5u);
    QCOMPARE(back.type, AdminTaskUpdateApp);
    QCOMPARE(m_served->bytesAvailable() + (m_served->waitForReadyRead(200) ? m_served->bytesAvailable() : 0), 4);
    QCOMPARE(m_served->read(4).toHex(), QByteArray("00000000"));
}

// A bare name is the service's socket in its folder.
void TestAdminTasksClient::bareNamesGoToTheServiceFolder()
{
    QCOMPARE(AdminTasksServerPath::path(), QStringLiteral("/run/veltrane/1617A0A5-A727-4999-A0B6-B91188BE0F91"));
    AdminTasksServerPath::setFolder(m_dir.path());
    const QString path = AdminTasksServerPath::path();
    QCOMPARE(path, m_dir.filePath(QString::fromLatin1(AdminTasksServerPath::serverName)));
    QLocalServer server;
    QVERIFY(server.listen(path));
    // The server listens on the full path and the client gets only the name, so they meet only if
    // the client puts the folder in front.
    AdminTasksProcessorClient client(QString::fromLatin1(AdminTasksServerPath::serverName));
    client.setExpectedServerUid(::getuid());
    client.connectToServer();
    QVERIFY(client.waitForConnected(2000));
    // The folder is shared by the whole process, so the temporary one must not stay set.
    AdminTasksServerPath::setFolder(QString());

    // The plain client never looks a bare name up in a shared folder.
    TasksProcessorLocalClient plain(QString::fromLatin1(AdminTasksServerPath::serverName));
    plain.setExpectedServerUid(::getuid());
    plain.connectToServer();
    QVERIFY(!plain.waitForConnected(100));
}

QTEST_MAIN(TestAdminTasksClient)
// The installation's adminsvc.ini may name another folder; only an absolute one counts.
void TestAdminTasksClient::installationNamesTheFolder_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("expected");
    // A null array means that no file is created at all, which is not the same as an empty file.
    QTest::newRow("no file") << QByteArray() << "/run/veltrane";
    QTest::newRow("no key") << QByteArray("[General]\ntrustFile=trust.pem\n") << "/run/veltrane";
    // The doubled and the trailing slash are cleaned away.
    QTest::newRow("absolute") << QByteArray("[General]\nsocketFolder=/run/other//vlt/\n") << "/run/other/vlt";
    QTest::newRow("relative: ignored") << QByteArray("[General]\nsocketFolder=run/vlt\n") << "/run/veltrane";
    QTest::newRow("empty") << QByteArray("[General]\nsocketFolder=\n") << "/run/veltrane";
}

void TestAdminTasksClient::installationNamesTheFolder()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, expected);
    QTemporaryDir program;
    if (!ini.isNull()) {
        // The file lives in this inner block so that it is closed, and its content on disk, before
        // the folder is looked up.
        QFile file(program.filePath("adminsvc.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini);
    }
    QCOMPARE(AdminTasksServerPath::folderOfInstallation(program.path()), expected);
}

#include "tst_admintasksclient.moc"
