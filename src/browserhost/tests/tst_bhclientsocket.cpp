#include <QtTest>

#include <QLocalServer>
#include <QLocalSocket>
#include <unistd.h>

#include "app/appclientmodule.h"
#include "app/sameuserlocalsocket.h"
#include "qtlocalserverpath.h"

class TestBhClientSocket : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void serverOfAnotherUserIsDropped();
    void serverNameIsUserScoped();

private:
    QSharedPointer<QTemporaryDir> m_runtime;
};

void TestBhClientSocket::init()
{
    m_runtime = QSharedPointer<QTemporaryDir>::create();
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
}

void TestBhClientSocket::serverOfAnotherUserIsDropped()
{
    QLocalServer server;
    QVERIFY(server.listen(QtLocalServerPath::resolve("bh-peer-test")));
    for (const bool sameUser : {false, true}) {
        SameUserLocalSocket socket;
        if (!sameUser)
            socket.setRequiredUid(qint64(::getuid()) + 1);
        QSignalSpy connected(&socket, &QtAbstractSocket::connectedStateChanged);
        QSignalSpy errors(&socket, &QtAbstractSocket::errorOccurred);
        socket.connectToServer(QtSocketAddress("bh-peer-test"), QIODevice::ReadWrite);
        QVERIFY(server.waitForNewConnection(5000));
        QLocalSocket* accepted = server.nextPendingConnection();
        QVERIFY(accepted);
        if (sameUser) {
            QVERIFY(!connected.isEmpty() || connected.wait(5000));
            QCOMPARE(connected.value(0).value(0).toBool(), true);
            QVERIFY(socket.isConnected());
            QCOMPARE(socket.state(), QtAbstractSocket::ConnectedState);
        } else {
            // Dropped before anyone hears of it: the server sees the end.
            QTRY_COMPARE_WITH_TIMEOUT(accepted->state(), QLocalSocket::UnconnectedState, 5000);
            QVERIFY(connected.isEmpty());
            QVERIFY(!socket.isConnected());
            QCOMPARE(errors.size(), 1);
            QCOMPARE(socket.lastError().category, "SameUserLocalSocket");
        }
        delete accepted;
    }
}

void TestBhClientSocket::serverNameIsUserScoped()
{
    QCOMPARE(AppClientModule::serverName(), QtLocalServerPath::userScopedName("FDE8C8BF-2449-450F-AE70-B7E4C66101D7"));
    QVERIFY(!QtLocalServerPath::resolve(AppClientModule::serverName()).startsWith('@'));
    QVERIFY(QtLocalServerPath::resolve(AppClientModule::serverName()).startsWith(m_runtime->path()));
}

QTEST_GUILESS_MAIN(TestBhClientSocket)
#include "tst_bhclientsocket.moc"
