/*
 * Checks over a real local socket how the two ends route messages by part name. Each test starts a
 * server under its own socket name and connects either a FrontendTestClient or a RawClient, whose
 * recording parts can send what the real parts would not. Delivery needs the event loop, so
 * results are awaited with a time limit. Where nothing may happen, a later message or a short wait
 * shows that the earlier ones had their chance.
 */
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "appremotefrontendclientlxipcprocessor.h"
#include "frontendtestrig.h"
#include "inet/qt/download/abstractnewdownloadsrequestkeyvalue.h"
#include "lxipcjsonrequests.h"
#include "qtabstractsocketlxipc.h"
#include "qt/misc/qtlocalserverpath.h"
#include "qtlxipccompositepart.h"
#include "recordingpart.h"

namespace {
// A client that says what the test wants under any part name.
struct RawClient
{
    RawClient()
        : root(QSharedPointer<QtLxIpcCompositePart>::create(nullptr, nullptr)),
          miscTasks(QSharedPointer<RecordingPart>::create("miscTasks")),
          incoming(QSharedPointer<RecordingPart>::create("incomingDownloads")),
          bogus(QSharedPointer<RecordingPart>::create("bogus")), connection(root)
    {
        root->addPart("miscTasks", miscTasks, false, false);
        root->addPart("incomingDownloads", incoming, false, false);
        root->addPart("bogus", bogus, false, false);
    }
    // Declared before connection, whose initialiser takes it.
    QSharedPointer<QtLxIpcCompositePart> root;
    QSharedPointer<RecordingPart> miscTasks, incoming, bogus;
    FrontendTestConnection connection;
};

// Builds a well-formed add with one download. The part name is a parameter so that the same
// request can also go out under a name the server does not have.
QVariantHash addMessage(const QString& partName, qint64 id)
{
    AbstractNewDownloadsRequest request;
    request.downloads.append(QSharedPointer<AbstractDownloadPersistentInfo>::create());
    request.downloads.first()->source.url = QUrl("https://example.com/first");
    return {{"name", partName}, {"reason", "add"}, {"id", id}, {"request", toVariantHash(request)}};
}
} // namespace

class TstFrontendComposites : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void partsInOrderOnBothEnds();
    void addAsTheVeryFirstMessage();
    void activateMainWindowFromEitherClient();
    void unknownPartReachesNoPart();

private:
    QTemporaryDir m_runtime;
};

// Qt Test calls init() before each test function, so the folder is set before a server listens in
// it.
void TstFrontendComposites::init()
{
    useRuntimeFolder(m_runtime.path());
}

void TstFrontendComposites::partsInOrderOnBothEnds()
{
    FrontendTestServer server("composites1");
    // No handshake and no password: the user-only socket file in the runtime folder stands in.
    const QFileInfo socketFile(QtLocalServerPath::resolve("composites1"));
    QVERIFY(socketFile.exists());
    QCOMPARE(socketFile.absolutePath(), QFileInfo(m_runtime.path()).absoluteFilePath());
    FrontendTestClient client;
    // The two ends hold the same four names in different orders: settings comes first on the
    // client, incomingDownloads on the server.
    QCOMPARE(client.root->partNames(),
             (QStringList{"settings", "incomingDownloads", "jsonRequests", "miscTasks"}));
    QVERIFY(client.root->isReady());
    client.connection.connectTo("composites1");
    // The socket connects before the server has taken the connection up, so the list is awaited
    // before first() is used on it.
    QTRY_COMPARE_WITH_TIMEOUT(server.server->connections().size(), 1, 3000);
    auto* root = qobject_cast<QtLxIpcCompositePart*>(server.server->connections().first().socket->rootPart().data());
    QVERIFY(root);
    QCOMPARE(root->partNames(), (QStringList{"incomingDownloads", "settings", "jsonRequests", "miscTasks"}));
    // No handshake: both ends announce their JSON level at once.
    QTRY_VERIFY_WITH_TIMEOUT(server.jsonRequests->hasPeerAtLevel(1), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(client.root->jsonRequestsPart()->peerApiVersion(), 1, 3000);
}

void TstFrontendComposites::addAsTheVeryFirstMessage()
{
    FrontendTestServer server("composites2");
    RawClient client;
    // Set before connecting, because the part sends its greeting when it is told of the
    // connection.
    client.incoming->greeting = addMessage("incomingDownloads", 42);
    client.connection.connectTo("composites2");
    QTRY_COMPARE_WITH_TIMEOUT(server.processor->jobs.size(), 1, 3000);
    QCOMPARE(server.processor->jobs.first().request.downloads.first()->source.url, QUrl("https://example.com/first"));
    // The answer uses the id the job has on the server; the client must get its own 42 back.
    server.processor->answer(server.processor->jobs.first().id, true, false, 0, QString(), false);
    QTRY_COMPARE_WITH_TIMEOUT(client.incoming->received.size(), 1, 3000);
    QCOMPARE(client.incoming->received.first().value("reason").toString(), QString("finished"));
    QCOMPARE(client.incoming->received.first().value("id").toLongLong(), 42);
}

void TstFrontendComposites::activateMainWindowFromEitherClient()
{
    FrontendTestServer server("composites3");
    QSignalSpy activate(server.server.data(), &AppRemoteFrontendServerLxIpc::activateMainWindow);
    RawClient a, b;
    a.connection.connectTo("composites3");
    b.connection.connectTo("composites3");
    QTRY_VERIFY_WITH_TIMEOUT(a.connection.socket->isConnected() && b.connection.socket->isConnected(), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(server.server->connections().size(), 2, 3000);
    // Near misses in case, a trailing space and an empty text: the match is exact, so none of the
    // four may raise the count. They travel ahead of the right text on the same connection, so
    // they have been read by the time it counts.
    for (const QString& wrong : {"ActivateMainWindow", "activatemainwindow", "activateMainWindow ", ""})
        a.miscTasks->say(wrong);
    a.miscTasks->say("activateMainWindow");
    QTRY_COMPARE_WITH_TIMEOUT(activate.count(), 1, 3000);
    b.miscTasks->say("activateMainWindow");
    QTRY_COMPARE_WITH_TIMEOUT(activate.count(), 2, 3000);
    // Gives a surplus activation time to show up before the count is checked again.
    QTest::qWait(50);
    QCOMPARE(activate.count(), 2);
    QVERIFY(a.miscTasks->received.isEmpty()); // the server's part never answers
}

void TstFrontendComposites::unknownPartReachesNoPart()
{
    FrontendTestServer server("composites4");
    QSignalSpy activate(server.server.data(), &AppRemoteFrontendServerLxIpc::activateMainWindow);
    RawClient client;
    client.connection.connectTo("composites4");
    QTRY_VERIFY_WITH_TIMEOUT(client.connection.socket->isConnected(), 3000);
    // The text is valid for miscTasks, so only the part name can keep it from activating the
    // window.
    client.bogus->say("activateMainWindow");
    client.bogus->greeting = addMessage("bogus", 1);
    // The link is already up, so the part is told of it by hand to make it send the greeting just
    // set.
    client.bogus->onConnectChanged(true);
    // A message after them shows they have been read.
    client.incoming->greeting = addMessage("incomingDownloads", 2);
    client.incoming->onConnectChanged(true);
    // One job, from the add with id 2; had the add under the unknown name been accepted there
    // would be two.
    QTRY_COMPARE_WITH_TIMEOUT(server.processor->jobs.size(), 1, 3000);
    QCOMPARE(activate.count(), 0);
    // An unknown part name does not cost the client its connection.
    QVERIFY(client.connection.socket->isConnected());
}

QTEST_GUILESS_MAIN(TstFrontendComposites)
#include "tst_frontendcomposites.moc"
