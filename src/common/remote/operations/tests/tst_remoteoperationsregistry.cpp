// The engine's registry on a real local socket: the operation parts stay
// silent until the peer shook hands, each connection's builds are its own,
// and a connection that goes mid-build takes its builds with it unseen.
#include <QTest>
#include <QtTest>

#include "appremotebackendlxipcprocessorsmanager.h"
#include "appremotebackendservercoremodule.h"
#include "appremotebackendservermodule.h"
#include "incomingdownloadsmodule.h"
#include "inet/qt/download/abstractnewdownloadsrequestkeyvalue.h"
#include "qt/misc/qttoggleswitchsimpleobject.h"
#include "qtabstractsocketlxipc.h"
#include "qtlocalserver.h"
#include "qtlocalsocket.h"
#include "qtlxipccompositepart.h"
#include "qtlxipchandshakepart.h"
#include "qtpasswordcheck.h"
#include "recordingdownloadsmanager.h"
#include "recordingpart.h"
#include "scriptedbuildandadd.h"

namespace {
// A user interface's end: the handshake (or none) and recording parts of the
// two operation names.
struct OperationsPeer
{
    // The initialisers run in the order the members are declared, so the handshake switch exists
    // before root takes it. With shakeHands false root gets a null switch and no handshake part,
    // which leaves a peer that connects and talks at once without introducing itself.
    explicit OperationsPeer(const QString& serverName, bool shakeHands = true)
        : socket(QSharedPointer<QtLocalSocket>::create()),
          handshake(QSharedPointer<QtToggleSwitchSimpleObject>::create()),
          root(QSharedPointer<QtLxIpcCompositePart>::create(nullptr, shakeHands ? handshake : nullptr)),
          buildAndAdd(QSharedPointer<RecordingPart>::create("uiDownloadBuildAndAdd")),
          manager(QSharedPointer<RecordingPart>::create("uiDownloadsManager"))
    {
        if (shakeHands)
            root->addPart(QtLxIpcHandshakePart::name(),
                          QSharedPointer<QtLxIpcHandshakePart>::create(handshake, 3, 1, 15000), false, false);
        // The last argument follows shakeHands, like the switch given to root above. A peer
        // without the handshake part has nothing that could turn a switch on, so its own end must
        // not wait for one, or the silence test would send nothing at all.
        root->addPart(buildAndAdd->name, buildAndAdd, false, shakeHands);
        root->addPart(manager->name, manager, false, shakeHands);
        ipc = QSharedPointer<QtAbstractSocketLxIpc>::create(socket, root, 0, false);
        // Connecting comes last, when the parts and the ipc object are in place to take whatever
        // the server sends first. The constructor does not wait for the connection, so tests wait
        // with QTRY_VERIFY on the socket or the handshake.
        socket->connectToServer(QtSocketAddress(serverName), QIODevice::ReadWrite);
    }
    // The message is put together by hand rather than by the client class, so the id is whatever
    // the test picks. Two peers can thus use the same id on purpose.
    void create(qint64 id)
    {
        AbstractNewDownloadsRequest request;
        // One default record is enough, because these tests look at which build belongs to whom
        // and not at the downloads.
        request.downloads.append(QSharedPointer<AbstractDownloadPersistentInfo>::create());
        emit buildAndAdd->sendLx({{"name", "uiDownloadBuildAndAdd"}, {"reason", "create"}, {"id", qlonglong(id)},
                                  {"request", toVariantHash(request)}});
    }
    QSharedPointer<QtLocalSocket> socket;
    QSharedPointer<QtToggleSwitchSimpleObject> handshake;
    QSharedPointer<QtLxIpcCompositePart> root;
    QSharedPointer<RecordingPart> buildAndAdd;
    QSharedPointer<RecordingPart> manager;
    QSharedPointer<QtAbstractSocketLxIpc> ipc;
};
} // namespace

class TstRemoteOperationsRegistry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void operationPartsAreRegisteredBehindTheGates();
    void silentBeforeTheHandshake();
    void connectionsBuildApartAndALostOneAbortsItsBuilds();

private:
    // Lives as long as the test object, so the directory named in XDG_RUNTIME_DIR exists for the
    // whole run and is removed at its end.
    QTemporaryDir m_dir;
    QString m_name;
    QSharedPointer<ScriptedBuildAndAdd> m_engine;
    QSharedPointer<RecordingDownloadsManager> m_manager;
    QSharedPointer<AppRemoteBackendServerCoreModule> m_core;
    QSharedPointer<AppRemoteBackendServerModule> m_server;
};

void TstRemoteOperationsRegistry::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The XDG base directory specification asks for a runtime directory that its owner alone can
    // enter, hence read, write and execute for the owner and nothing for others.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Must be set before init() creates the first server, since the variable holds for the whole
    // process and the peers' sockets live in the same process.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
}

void TstRemoteOperationsRegistry::init()
{
    // The counter outlives the single test, so the names run operations-1, operations-2 and so on,
    // and no test listens on a name that an earlier one used.
    static int servers = 0;
    m_name = QStringLiteral("operations-%1").arg(++servers);
    // The fixture keeps its own pointers to both engine doubles, so that tests can read the
    // recorded calls and emit signals as the engine would.
    m_engine = QSharedPointer<ScriptedBuildAndAdd>::create();
    m_manager = QSharedPointer<RecordingDownloadsManager>::create();
    AppRemoteBackendPartsSources sources;
    sources.buildAndAdd = m_engine;
    sources.downloadsManager = m_manager;
    sources.incomingDownloads = QSharedPointer<IncomingDownloadsModule>::create(
        QSharedPointer<IncomingDownloadsModule::IdCounter>::create(100));
    sources.incomingDownloads->initialize(true);
    m_core = QSharedPointer<AppRemoteBackendServerCoreModule>::create(sources);
    // The core is initialised before the server that is built on it; cleanup() takes them down the
    // other way round.
    m_core->initialize(true);
    m_server = QSharedPointer<AppRemoteBackendServerModule>::create(
        m_core, 0, false, false, QSharedPointer<QtLocalServer>::create(), QtSocketAddress(m_name), true, false,
        nullptr);
    m_server->initialize(true);
    QVERIFY(!m_server->initFailed(true));
}

void TstRemoteOperationsRegistry::cleanup()
{
    m_server->initialize(false);
    // Shutting the server down may go on after initialize(false) returns. The core is used by the
    // server, so it is switched off and released after the server reports that it is done.
    QTRY_VERIFY(!m_server->isInitializeRunning());
    m_core->initialize(false);
    m_server.reset();
    m_core.reset();
}

// Asks the registry for processors directly, without a socket. Without a password the names run
// handshake 0, uiDownloadBuildAndAdd 1, uiDownloadsManager 2; with one, auth is in the list and
// the two operation parts stand one place later, at 2 and 3.
void TstRemoteOperationsRegistry::operationPartsAreRegisteredBehindTheGates()
{
    auto& registry = *m_core->processorsManager;
    for (const bool password : {false, true}) {
        const auto root = registry.createProcessor(!password, password ? QSharedPointer<QtPasswordCheck>::create(nullptr)
                                                                       : QSharedPointer<QtPasswordCheck>());
        const QStringList names = qobject_cast<QtLxIpcCompositePart*>(root.data())->partNames();
        QCOMPARE(names.first(), "handshake");
        QCOMPARE(names.contains("auth"), password);
        // Right after the three record mirrors, as the registration table orders them.
        QCOMPARE(names.indexOf("uiDownloadBuildAndAdd"), password ? 2 : 1);
        QCOMPARE(names.indexOf("uiDownloadsManager"), names.indexOf("uiDownloadBuildAndAdd") + 1);
        // Called while root still holds the processor, so the raw pointer is valid during the
        // call.
        registry.releaseProcessor(root.data());
    }
}

void TstRemoteOperationsRegistry::silentBeforeTheHandshake()
{
    OperationsPeer rude(m_name, false);
    QTRY_VERIFY(rude.socket->isConnected());
    // The server must have made this peer's processor before anything is sent. Otherwise the empty
    // lists below could merely mean that no one was there yet to listen.
    QTRY_COMPARE(m_core->processorsManager->processorsCount(), 1);
    rude.create(1);
    emit rude.manager->sendLx({{"name", "uiDownloadsManager"}, {"reason", "startAllDownloads"}});
    emit m_engine->acceptableUrl("t", true, {}, {}, {}, false);
    emit m_manager->mediaReadyToPlay(1, 0);
    // Nothing is expected to happen, so there is no condition to wait for. The fixed pause gives
    // messages in both directions time to cross the socket before the lists are checked for being
    // empty.
    QTest::qWait(200);
    QVERIFY(m_engine->created.isEmpty());
    QVERIFY(m_manager->calls.isEmpty());
    QVERIFY(rude.buildAndAdd->received.isEmpty());
    QVERIFY(rude.manager->received.isEmpty());

    // The counter-check: the same command and the same signal as above now get through, so the
    // silence came from the absent handshake and not from broken wiring. The first peer stays
    // connected, and the last line shows that the engine's news still passes it by.
    OperationsPeer polite(m_name);
    QTRY_VERIFY(polite.handshake->isSwitchedOn());
    emit polite.manager->sendLx({{"name", "uiDownloadsManager"}, {"reason", "startAllDownloads"}});
    QTRY_COMPARE(m_manager->calls, QStringList{"startAll"});
    emit m_manager->mediaReadyToPlay(1, 0);
    QTRY_COMPARE(polite.manager->received.size(), 1);
    QVERIFY(rude.manager->received.isEmpty());
}

void TstRemoteOperationsRegistry::connectionsBuildApartAndALostOneAbortsItsBuilds()
{
    OperationsPeer one(m_name), two(m_name);
    QTRY_VERIFY(one.handshake->isSwitchedOn());
    QTRY_VERIFY(two.handshake->isSwitchedOn());
    one.create(1);
    two.create(1);
    QTRY_COMPARE(m_engine->created.size(), 2);
    const qint64 b1 = m_engine->created.at(0).first;
    const qint64 b2 = m_engine->created.at(1).first;
    // Both peers called their build 1, yet the engine sees two different ids. The part on the
    // engine's side has to translate between a peer's id and the engine's id in both directions.
    QVERIFY(b1 != b2);
    m_engine->addDownload(b1, 1, "one's");
    m_engine->addDownload(b2, 2, "two's");
    // The engine speaks of b2, but peer two must read its own id, 1, in the message.
    emit m_engine->built(b2);
    QTRY_COMPARE(two.buildAndAdd->received.size(), 1);
    QCOMPARE(two.buildAndAdd->received.at(0).value("reason").toString(), "built");
    QCOMPARE(two.buildAndAdd->received.at(0).value("id").toLongLong(), 1);

    // Two goes mid-build: its build is aborted in the engine, one's is not.
    m_engine->calls.clear();
    two.socket->abort();
    // Comparing the whole list also shows that b1 was left alone: a second abort would make the
    // list longer and fail the test.
    QTRY_COMPARE(m_engine->calls, QStringList{QStringLiteral("abort %1 0").arg(b2)});
    // The engine confirms the abort after the connection has gone. The answer has no receiver left
    // and must not land at peer one, whose list is expected to hold a single message at the end.
    emit m_engine->aborted(b2, AbstractDownloadsUi::AbortedByUnknown);
    emit m_engine->built(b1);
    QTRY_COMPARE(one.buildAndAdd->received.size(), 1);
    // QTRY_COMPARE returns as soon as the size is 1, so a stray second message could arrive just
    // after it. The pause and the second look at the size catch that.
    QTest::qWait(100);
    QCOMPARE(one.buildAndAdd->received.at(0).value("reason").toString(), "built");
    QCOMPARE(one.buildAndAdd->received.size(), 1);
}

// The class with Q_OBJECT is declared in a .cpp, so its moc output has to be included below, after
// the class definition.
QTEST_MAIN(TstRemoteOperationsRegistry)
#include "tst_remoteoperationsregistry.moc"
