/*
 * Checks that the host talks only to a server run by the expected user. A plain QLocalServer plays
 * the other side, and a foreign user is imitated by requiring a uid one above the real one, so no
 * second account is needed. The socket is tested alone first, then inside AppClientModule with a
 * job waiting to be sent, and last the server's name and path. Each test gets its own runtime
 * folder from init(), and the server must listen there before the client starts.
 */
#include <QtTest>

#include <QLocalServer>
#include <QLocalSocket>
#include <unistd.h>

#include "app/appclientmodule.h"
#include "app/sameuserlocalsocket.h"
#include "downloads/wbeincomingdownloadsprocessor.h"
#include "messages/omxvltbhipctask.h"
#include "qt/misc/qtlocalserverpath.h"
#include "tasks/omxvltbhipccreatedownloadstaskprocessor.h"

class TestBhClientSocket : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void serverOfAnotherUserIsDropped();
    void hostSendsNothingToAnotherUsersServer_data();
    void hostSendsNothingToAnotherUsersServer();
    void serverNameIsUserScoped();

private:
    // Replaced before each test and data row, which drops the last reference to the old folder and
    // so removes it.
    QSharedPointer<QTemporaryDir> m_runtime;
};

// Qt Test runs this before every test function and every data row, so no socket file is left over
// from the one before.
void TestBhClientSocket::init()
{
    m_runtime = QSharedPointer<QTemporaryDir>::create();
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
}

void TestBhClientSocket::serverOfAnotherUserIsDropped()
{
    QLocalServer server;
    QVERIFY(server.listen(QtLocalServerPath::resolve("bh-peer-test")));
    // The refused case comes first, and the same server then accepts the second round, so the
    // refusal is due to the uid alone.
    for (const bool sameUser : {false, true}) {
        SameUserLocalSocket socket;
        if (!sameUser)
            socket.setRequiredUid(qint64(::getuid()) + 1);
        // The spies must be in place before connecting, since the signals may be sent while the
        // server is still being waited for.
        QSignalSpy connected(&socket, &QtAbstractSocket::connectedStateChanged);
        QSignalSpy errors(&socket, &QtAbstractSocket::errorOccurred);
        socket.connectToServer(QtSocketAddress("bh-peer-test"), QIODevice::ReadWrite);
        QVERIFY(server.waitForNewConnection(5000));
        QLocalSocket* accepted = server.nextPendingConnection();
        QVERIFY(accepted);
        if (sameUser) {
            // The signal may already have arrived during the wait above; waiting for another one
            // would then time out.
            QVERIFY(!connected.isEmpty() || connected.wait(5000));
            QCOMPARE(connected.value(0).value(0).toBool(), true);
            QVERIFY(socket.isConnected());
            QCOMPARE(socket.state(), QtAbstractSocket::ConnectedState);
        } else {
            // Dropped before anyone hears of it: the server sees the end.
            QTRY_COMPARE_WITH_TIMEOUT(accepted->state(), QLocalSocket::UnconnectedState, 5000);
            QVERIFY(connected.isEmpty());
            QVERIFY(!socket.isConnected());
            // The category tells that the user check raised the one error, not a failed
            // connection.
            QCOMPARE(errors.size(), 1);
            QCOMPARE(socket.lastError().category, "SameUserLocalSocket");
        }
        // Ends this round's connection before the next socket connects.
        delete accepted;
    }
}

void TestBhClientSocket::hostSendsNothingToAnotherUsersServer_data()
{
    QTest::addColumn<bool>("sameUser");
    QTest::newRow("another user") << false;
    QTest::newRow("this user") << true;
}

void TestBhClientSocket::hostSendsNothingToAnotherUsersServer()
{
    QFETCH(bool, sameUser);
    // A plain server under vlt's name, counting connections and bytes.
    QLocalServer server;
    // Must listen before the client is initialized, so that the client finds this server and not
    // an empty path.
    QVERIFY(server.listen(QtLocalServerPath::resolve(AppClientModule::serverName())));
    QList<QLocalSocket*> accepted;
    QByteArray received;
    connect(&server, &QLocalServer::newConnection, this, [&] {
        // One signal may stand for several waiting connections, so the loop takes them all.
        while (QLocalSocket* s = server.nextPendingConnection()) {
            // Kept after a drop as well, because the test counts how often the client came back.
            accepted.append(s);
            connect(s, &QLocalSocket::readyRead, this, [&received, s] { received += s->readAll(); });
        }
    });
    // A vlt that serves nobody, so that the job waits for the server.
    QFile vlt(m_runtime->filePath("vlt"));
    QVERIFY(vlt.open(QIODevice::WriteOnly));
    vlt.write("#!/bin/sh\nexit 0\n");
    vlt.close();
    vlt.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    auto client = QSharedPointer<AppClientModule>::create(nullptr, nullptr);
    client->setProgramFolder(m_runtime->path());
    // The uid has to be set before initialize(), or the first connection would be made under the
    // default check.
    if (!sameUser)
        client->setRequiredServerUid(qint64(::getuid()) + 1);
    client->initialize(true);
    auto incoming = QSharedPointer<WbeIncomingDownloadsProcessor>::create(-1, client);
    omxVltBhIpcCreateDownloadsTaskProcessor processor(nullptr, incoming, nullptr);
    auto task = std::make_shared<omxVltBhIpcTask>();
    task->id = "j";
    task->type = "create_downloads";
    auto download = std::make_shared<omxVltBhIpcDownloadInfo>();
    download->url = "http://h/f.bin";
    task->create_downloads.downloads.items.push_back(download);
    // The reply is of no interest; the job is only there to give the client something to send once
    // connected.
    processor.process(task, [](auto, auto) {});

    if (sameUser) {
        QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty(), 10000);
        QVERIFY(client->isServerConnected());
    } else {
        // Dropped, and the keeper tries again; not a byte reaches the server.
        QTRY_VERIFY_WITH_TIMEOUT(accepted.size() >= 2, 10000);
        // Gives bytes that are still under way time to arrive before their absence is checked.
        QTest::qWait(200);
        QCOMPARE(received, QByteArray());
        QVERIFY(!client->isServerConnected());
    }
    // The client stops first, so no further connection is accepted while the sockets are being
    // deleted.
    client->initialize(false);
    qDeleteAll(accepted);
}

void TestBhClientSocket::serverNameIsUserScoped()
{
    // The name carries a user scope, so the servers of two users do not share one.
    QCOMPARE(AppClientModule::serverName(), QtLocalServerPath::userScopedName("FDE8C8BF-2449-450F-AE70-B7E4C66101D7"));
    QVERIFY(!QtLocalServerPath::resolve(AppClientModule::serverName()).startsWith('@'));
    // The path follows the XDG_RUNTIME_DIR set in init(), which the other tests rely on to stay
    // apart from a real vlt.
    QVERIFY(QtLocalServerPath::resolve(AppClientModule::serverName()).startsWith(m_runtime->path()));
}

QTEST_GUILESS_MAIN(TestBhClientSocket)
#include "tst_bhclientsocket.moc"
