/*
 * Runs the engine's server and its client modules in one process, on one event loop, joined by
 * real local or TLS sockets. An Engine owns the shared keepers, the core over them and the server;
 * the core starts before the server and stops after it. Tests change a keeper or a setting on one
 * side and spin the event loop with the QTRY macros until the other side follows. Where the
 * engine's answers would be in the way, a bare server or socket takes the place of one side. Each
 * local server name belongs to one test, so the tests do not meet.
 */
#include "appremotebackendclientlxipcprocessor.h"
#include "appremotebackendclientmodule.h"
#include "appremotebackendlxipcprocessorsmanager.h"
#include "appremotebackendserverlxipc.h"
#include "appremotebackendservercoremodule.h"
#include "appremotebackendservermodule.h"
#include "appremoteserverautoshutdownpreventer.h"
#include "appremoteuifrontendsimpleasyncloadmanager.h"
#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"
#include "inet/qt/download/abstractdownloadsschedulerecordskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsinfos3keeper.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/services/abstractdownloadspreviewsinfoskeeper.h"
#include "qtabstractpasswordkeeper.h"
#include "qtabstractserverstate.h"
#include "qtabstractsocketlxipc.h"
#include "qtlxipcpasswordcheckclientpart.h"
#include "qt/db/preview/itemspreviewskeeperinsqldb.h"
#include "qt/db/qtappsettingsinmemorymanager.h"
#include "qt/db/sqldatabasemanager.h"
#include "qt/misc/qttoggleswitchsimpleobject.h"
#include "qtlocalserver.h"
#include "settings/uirecentfoldersinmemory.h"
#include "qt/misc/qtlocalserverpath.h"
#include "qtlocalsocket.h"
#include "applaunchmode.h"
#include "qtlxipccompositepart.h"
#include "qtlxipchandshakepart.h"
#include "qtlxipcpasswordcheckclientpart.h"
#include "qtpasswordcheck.h"
#include "qtsslserver.h"
#include "qtsslsocket.h"
#include "recordingpart.h"
#include "testlogcapture.h"

#include <QSslKey>
#include <unistd.h>
#include "inet/qt/download/manager/downloadstagsdetailskeeper.h"
#include "qt/db/downloads/abstractdownloadsmodules.h"
#include "emptyengineservices.h"
#include "scriptedbuildandadd.h"
#include "testrequiredtools.h"
#include <vector>
#include <QtTest>

namespace {

// Stores nothing and answers from within the call: a query gives an empty info for the id, an
// update drops the value and only reports the id. A caller has to be connected before it asks.
class EngineTestInfos3Keeper : public AbstractDownloadsInfos3Keeper
{
public:
    bool isInfoAvailable(qint64) const override { return false; }
    AbstractDownloadPersistentInfo3 availableInfo(qint64) const override { return {}; }
    void query(qint64 id) override { emit info(id, {}); }
    void update(qint64 id, const AbstractDownloadPersistentInfo3&, quint64) override { emit updated(id); }
    void remove(QList<qint64> ids) override { emit removed(ids); }
};

// A keeper with a fixed password that ignores changes. The TLS test is let in with "right horse"
// and refused with "wrong".
class SetPasswordKeeper : public QtAbstractPasswordKeeper
{
public:
    QString password() const override { return QStringLiteral("right horse"); }
    void setPassword(QString) override {}
};

// The title is made from the id, 7 giving "engine-7", so comparing titles also shows which records
// have arrived.
AbstractDownloadPersistentInfo record(qint64 id)
{
    AbstractDownloadPersistentInfo info;
    info.title = QStringLiteral("engine-%1").arg(id);
    info.moduleUid = QStringLiteral("downloadsweb");
    return info;
}

// The engine's shared keepers, filled with a few records of each kind.
struct EngineKeepers
{
    // Declared before the sources, so it is destroyed after them and the folder outlives the
    // sources' hold on the database inside it.
    QTemporaryDir previewsDir;
    AppRemoteBackendPartsSources sources;

    // Ids 1 to count get an entry in four keepers: infos, runtime infos, schedule records and
    // previews infos. The infos3 keeper gets none, as it holds nothing.
    explicit EngineKeepers(int count = 3)
    {
        sources.infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
        sources.runTimeInfos = QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
        sources.infos3 = QSharedPointer<EngineTestInfos3Keeper>::create();
        sources.scheduleRecords = QSharedPointer<AbstractDownloadsScheduleRecordsKeeper>::create();
        sources.previewsInfos = QSharedPointer<AbstractDownloadsPreviewsInfosKeeper>::create();
        sources.settings = QSharedPointer<QtAppSettingsInMemoryManager>::create();
        sources.allowedNetworkMonitor = QSharedPointer<QtToggleSwitchSimpleObject>::create();
        sources.networkOnlineMonitor = QSharedPointer<QtToggleSwitchSimpleObject>::create();
        sources.recentFolders = QSharedPointer<UiRecentFoldersInMemory>::create(QStringList {"/srv/in"});
        // The user interface's previews part is ready only once the engine's answered.
        static int databases = 0;
        // The counter is static, so each construction in this run gets a name of its own,
        // enginepreviews1, then enginepreviews2, and two databases are not mixed up.
        auto db = QSharedPointer<SqlDatabaseManager>::create(previewsDir.filePath("previews.sqlite"),
                                                             QStringLiteral("enginepreviews%1").arg(++databases),
                                                             QSharedPointer<QRecursiveMutex>::create());
        db->openDatabase();
        sources.itemsPreviews = QSharedPointer<ItemsPreviewsKeeperInSqlDb>::create(db);
        fillEmptyEngineServices(sources);
        // Set after the empty services are filled in, so this object stands whatever that call put
        // here.
        sources.buildAndAdd = QSharedPointer<ScriptedBuildAndAdd>::create();
        for (qint64 id = 1; id <= count; ++id) {
            sources.infos->add(id, record(id));
            sources.runTimeInfos->add(id, {});
            sources.scheduleRecords->setRecord(id, {1, 10, 20});
            sources.previewsInfos->setInfo(id, {id, id, 0});
        }
    }
};

// Sorted so that two keepers can be compared without relying on the order of their ids. The order
// is that of text, "engine-10" before "engine-2", which does no harm as both sides are sorted
// alike.
QStringList titles(const AbstractDownloadsInfosKeeper& keeper)
{
    QStringList result;
    for (qint64 id : keeper.ids())
        result << keeper.info(id).title;
    result.sort();
    return result;
}

// Members are destroyed in reverse order: the server goes first, then the core, and the keepers
// they work on last.
struct Engine
{
    EngineKeepers keepers;
    QSharedPointer<AppRemoteBackendServerCoreModule> core;
    QSharedPointer<AppRemoteBackendServerModule> server;

    // Starts the core but leaves the server to the test, which can still change keepers or replace
    // the server before it calls initialize(true). The remote flag switches several server
    // arguments together: false for the tests over local sockets, true for the TLS one.
    Engine(QSharedPointer<QtAbstractServer> listening, QtSocketAddress address, bool remote,
           QSharedPointer<QtPasswordCheck> check, int count = 3)
        : keepers(count)
    {
        core = QSharedPointer<AppRemoteBackendServerCoreModule>::create(keepers.sources);
        core->initialize(true);
        server = QSharedPointer<AppRemoteBackendServerModule>::create(
            core, remote ? 1 : 0, remote, remote, std::move(listening), std::move(address), !remote, remote,
            std::move(check));
    }
    // Stops the server only if the test has not reset it and its start did not fail, and waits for
    // that stop before the core goes down. The wait spins the event loop, which the closing
    // connections need.
    ~Engine()
    {
        if (server && !server->initFailed(true)) {
            server->initialize(false);
            QTRY_VERIFY(!server->isInitializeRunning());
        }
        core->initialize(false);
    }
};

// Gives a client that is not started yet. The 0 and false after the socket are what the batch test
// passes for QDataStream framing, and they match an Engine made with remote false.
QSharedPointer<AppRemoteBackendClientModule> localClient(const QString& name)
{
    return QSharedPointer<AppRemoteBackendClientModule>::create(
        QSharedPointer<AppLaunchMode>::create(), QSharedPointer<QtLocalSocket>::create(), 0, false, false, true,
        false, QtSocketAddress(name), QThread::currentThread());
}

} // namespace

class TestRemoteEngineServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The XDG rules want the runtime directory to be open to its owner alone.
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
        // The certificate and the key then stay null. Only the TLS test uses them, and it checks
        // for the same support first.
        if (!QSslSocket::supportsSsl())
            return;
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                  "-nodes", "-keyout", m_dir.filePath("key.pem"), "-out", m_dir.filePath("cert.pem"),
                                  "-days", "1", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost"});
        // Also false when openssl could not be started at all.
        QVERIFY(openssl.waitForFinished(10000));
        QCOMPARE(openssl.exitCode(), 0);
        // value(0) gives a null certificate for an empty list, where indexing would not be
        // allowed.
        m_cert = QSslCertificate::fromPath(m_dir.filePath("cert.pem")).value(0);
        QFile keyFile(m_dir.filePath("key.pem"));
        QVERIFY(keyFile.open(QIODevice::ReadOnly));
        // The algorithm has to match the "ec" key made above; QSslKey does not find it out by
        // itself.
        m_key = QSslKey(&keyFile, QSsl::Ec);
    }

    // The uid follows the constant directly, without a separator, so each user has a separate
    // name: for uid 1000 it ends in "EC60F1000".
    void localNameIsTheFixedIdWithTheUid()
    {
        QCOMPARE(AppRemoteBackendServerModule::localServerName(),
                 QStringLiteral("5111C402-D3A5-432D-9B27-E866F76EC60F") + QString::number(getuid()));
    }

    void dataPartsAreShutBeforeTheHandshakeBothWays()
    {
        const QString name = QtLocalServerPath::userScopedName("engine-gates");
        Engine engine(QSharedPointer<QtLocalServer>::create(), QtSocketAddress(name), false, {});
        engine.server->initialize(true);
        QVERIFY(!engine.server->initFailed(true));

        // A peer that skips the handshake and talks to a data part at once.
        auto socket = QSharedPointer<QtLocalSocket>::create();
        // This tree has a part under the name of a data part but none for a handshake. The
        // recording part asks for all infos as its greeting and keeps whatever comes back.
        auto root = QSharedPointer<QtLxIpcCompositePart>::create(nullptr, nullptr);
        auto infos = QSharedPointer<RecordingPart>::create("downloadsInfos");
        infos->greeting = {{"name", "downloadsInfos"}, {"reason", "allInfos"}};
        root->addPart("downloadsInfos", infos, false, false);
        QtAbstractSocketLxIpc ipc(socket, root, 0, false);
        socket->connectToServer(QtSocketAddress(name), QIODevice::ReadWrite);
        QTRY_VERIFY(socket->isConnected());
        // The engine must have accepted this peer before the proper client starts, so that both
        // are connected when record 9 is added.
        QTRY_COMPARE(engine.server->lxIpcServer->connections().size(), 1);
        // A client that shook hands beside it: the gates are each connection's own.
        auto client = localClient(name);
        client->initialize(true);
        QTRY_VERIFY(client->isReady());
        // Added while both are connected. Its arrival at the client proves that the engine sent
        // the change out, which gives the silence towards the other peer its meaning.
        engine.keepers.sources.infos->add(9, record(9));
        QTRY_VERIFY(client->processor->downloadsInfos->contains(9));
        // That nothing arrives cannot be polled for, so a late frame gets a fixed time to show up.
        QTest::qWait(200);
        QVERIFY(infos->received.isEmpty());
        // The silent peer has a processor too and stays connected; it is held back, not dropped.
        QCOMPARE(engine.core->processorsManager->processorsCount(), 2);
        QVERIFY(socket->isConnected());
        socket->abort();
        QTRY_COMPARE(engine.core->processorsManager->processorsCount(), 1);
        client->initialize(false);
        QTRY_COMPARE(engine.core->processorsManager->processorsCount(), 0);
    }

    void clientModuleMirrorsTheEngineAndConnectionsShareTheKeepers()
    {
        const QString name = QtLocalServerPath::userScopedName("engine-mirrors");
        Engine engine(QSharedPointer<QtLocalServer>::create(), QtSocketAddress(name), false, {}, 20);
        // Set before the server starts, so these values have to come with the first exchange and
        // not as a later change.
        engine.keepers.sources.settings->setAllValues({{"AntivirusPath", "/usr/bin/clamscan"}, {"Http_ProxyPwd", "pw"}},
                                                      "test");
        engine.server->initialize(true);
        auto first = localClient(name);
        auto second = localClient(name);
        QSignalSpy ready(first.data(), &AppRemoteBackendClientModule::readyStateChanged);
        // Created before the client starts, so it begins in the loading state; the single change
        // counted below is the one to ready.
        AppRemoteUiFrontendSimpleAsyncLoadManager loadManager(first);
        QSignalSpy loading(&loadManager, &AppAbstractUiFrontendAsyncLoadManager::loadingChanged);
        QVERIFY(loadManager.loading() && !loadManager.ready());
        first->initialize(true);
        second->initialize(true);
        QTRY_VERIFY(first->isReady());
        QTRY_VERIFY(second->isReady());
        QCOMPARE(ready.size(), 1);
        QVERIFY(loadManager.ready() && !loadManager.loading());
        // A peer of the same user on this computer exchanges every setting.
        QCOMPARE(first->settings->value("Http_ProxyPwd"), QStringLiteral("pw"));
        // The way back: a value set on the client's settings has to arrive in the engine's.
        first->settings->setValues({{"AntivirusPath", "/opt/av"}}, "ui");
        QTRY_COMPARE(engine.keepers.sources.settings->value("AntivirusPath"), QStringLiteral("/opt/av"));
        QCOMPARE(loading.size(), 1);
        // Compared without waiting, since readiness promises that the first records are complete.
        QCOMPARE(titles(*first->processor->downloadsInfos), titles(*engine.keepers.sources.infos));
        QCOMPARE(first->processor->downloadsScheduleRecords->records(), engine.keepers.sources.scheduleRecords->records());
        QCOMPARE(first->processor->downloadsPreviewsInfos->infos().size(), 20);
        QCOMPARE(first->processor->downloadsRunTimeInfos->infos().size(), 20);

        // One change of a shared keeper reaches both; their gates are their own.
        engine.keepers.sources.infos->add(21, record(21));
        QTRY_VERIFY(first->processor->downloadsInfos->contains(21));
        QTRY_VERIFY(second->processor->downloadsInfos->contains(21));
        QCOMPARE(engine.core->processorsManager->processorsCount(), 2);

        second->initialize(false);
        QVERIFY(!second->isInitializeRunning());
        // The client's stop is over at once, but the engine drops its processor only when it
        // handles the disconnect, hence the wait.
        QTRY_COMPARE(engine.core->processorsManager->processorsCount(), 1);
        QVERIFY(first->isReady());

        // The engine stops: peers are let go in the orderly way and the run
        // finishes with the last one.
        TestLogCapture log;
        // The next checks run before the event loop does, so the first client is still connected
        // and the stop cannot have finished.
        engine.server->initialize(false);
        // Still running while a peer is connected.
        QVERIFY(first->connection->socket()->isConnected());
        QVERIFY(engine.server->isInitializeRunning());
        QTRY_VERIFY(!engine.server->isInitializeRunning());
        QVERIFY(log.text().contains("[AppRemoteBackendServerModule]: initialize(0) finished"));
        // The second change is the loss of readiness; the first was the one counted above.
        QTRY_COMPARE(ready.size(), 2);
        QVERIFY(!first->isReady());
        // The last records stay readable.
        QVERIFY(first->processor->downloadsInfos->contains(21));
        first->initialize(false);
        // Leaves no server for the Engine's destructor to stop a second time.
        engine.server.reset();
    }

    // Over a real local socket in both framings: a snapshot larger than one
    // batch reaches the client module whole, its batches in id order, one
    // signal each, and the module is ready only once the last is in.
    void largeSnapshotArrivesInOrderedBatches_data()
    {
        // The test runs once for each row, with the column fetched by its name.
        QTest::addColumn<bool>("cbor");
        QTest::newRow("QDataStream") << false;
        QTest::newRow("CBOR") << true;
    }
    void largeSnapshotArrivesInOrderedBatches()
    {
        QFETCH(bool, cbor);
        // One record above ten thousand. The test expects them to arrive in three batches.
        const int count = 10001;
        const QString name = QtLocalServerPath::userScopedName(cbor ? "engine-batches-cbor" : "engine-batches");
        Engine engine(QSharedPointer<QtLocalServer>::create(), QtSocketAddress(name), false, {}, count);
        // Replaces the server that Engine made, which was not started, with one in the framing of
        // this row over the same core. The destructor then stops this one.
        engine.server = QSharedPointer<AppRemoteBackendServerModule>::create(
            engine.core, cbor ? 1 : 0, cbor, false, QSharedPointer<QtLocalServer>::create(), QtSocketAddress(name),
            true, false, nullptr);
        engine.server->initialize(true);
        auto client = QSharedPointer<AppRemoteBackendClientModule>::create(
            QSharedPointer<AppLaunchMode>::create(), QSharedPointer<QtLocalSocket>::create(), cbor ? 1 : 0, cbor,
            false, true, false, QtSocketAddress(name), QThread::currentThread());
        client->initialize(true);
        // The processor is there after initialize(true) and gone after a finished stop, so the
        // mirror is taken now and held by its own pointer. The handlers below are connected before
        // the event loop runs again, so no batch slips by.
        const auto mirror = client->processor->downloadsInfos;
        QList<QList<qint64>> batches;
        // This signal is taken without ids, so the whole mirror at that moment counts as the
        // batch, sorted because the keeper's order is not relied on.
        connect(mirror.data(), &AbstractDownloadsInfosKeeper::reseted, this, [&] {
            QList<qint64> ids = mirror->ids();
            std::sort(ids.begin(), ids.end());
            batches.append(ids);
        });
        // The ids are kept as delivered, without sorting, because their order is part of what is
        // tested.
        connect(mirror.data(), &AbstractDownloadsInfosKeeper::added, this,
                [&](const QList<qint64>& ids) { batches.append(ids); });
        // Stays -1 if the ready signal does not come, which differs from becoming ready with 0
        // records.
        int readyWith = -1;
        connect(client.data(), &AppRemoteBackendClientModule::readyStateChanged, this, [&](bool ready) {
            if (ready)
                readyWith = int(mirror->ids().size());
        });
        QTRY_VERIFY_WITH_TIMEOUT(client->isReady(), 60000);
        QCOMPARE(readyWith, count);
        QCOMPARE(batches.size(), 3);
        // Counts on across the batches. If the first ended at 5, the second would have to begin
        // with 6, so a gap, a repeated id or swapped batches fail at the first wrong id.
        qint64 expected = 1;
        for (const QList<qint64>& batch : std::as_const(batches)) {
            for (qint64 id : batch)
                QCOMPARE(id, expected++);
        }
        QCOMPARE(titles(*mirror), titles(*engine.keepers.sources.infos));
        QCOMPARE(client->processor->downloadsRunTimeInfos->infos().size(), count);
        client->initialize(false);
    }

    void tlsInstanceListensWhenEnabledAndServesOnlyTheAuthorized()
    {
        TEST_REQUIRE(testMissing(!QSslSocket::supportsSsl(), "no TLS backend"));
        const QSslCertificate cert = m_cert;
        const QSslKey key = m_key;
        // The server calls this to make a socket for a connection. The certificate and the key are
        // captured as copies, so the function does not depend on this object's members.
        auto tls = QSharedPointer<QtSslServer>::create(
            [cert, key] {
                auto* socket = new QSslSocket;
                socket->setLocalCertificate(cert);
                socket->setPrivateKey(key);
                return socket;
            },
            QtSslServer::SslErrorsAcceptor {});
        auto check = QSharedPointer<QtPasswordCheck>::create(QSharedPointer<SetPasswordKeeper>::create());
        check->setDelayStepMs(1);
        // Port 0 lets the system pick a free one. The real number is read below, once the server
        // listens.
        Engine engine(tls, QtSocketAddress(QHostAddress::LocalHost, 0), true, check);
        auto& settings = *engine.keepers.sources.settings;
        // Settings that name programs to run and their arguments. The remote peer may read them
        // but not change them; this copy stays untouched for the comparison at the end.
        const QtAppAbstractSettingsManager::Values protectedValues{
            {"AntivirusUid", "clam"},
            {"AntivirusPath", "/usr/bin/clamscan"},
            {"AntivirusArgs", "--quiet"},
            {"LaunchExternalAppOnDownloadCompletion", "1"},
            {"LaunchExternalAppOnDownloadCompletion_AppPath", "/usr/bin/notify"},
            {"LaunchExternalAppOnDownloadCompletion_AppArgsTemplate", "%1"}};
        auto engineValues = protectedValues;
        // Two secrets and one ordinary setting join the protected values. The ordinary one shows
        // that the peer's changes do get through.
        engineValues.insert("Http_ProxyPwd", "hunter2");
        engineValues.insert("networkPasswordsCipherKey", "k3y-of-engine");
        engineValues.insert("MaxDownloads", "3");
        settings.setAllValues(engineValues, "test");
        // A default is kept apart from the set values, so it is one more way for a secret to get
        // out.
        settings.setDefaultValue("Socks5_ProxyPwd", "default-s3cret");
        engine.server->initialize(true);
        QVERIFY(!engine.server->initFailed(true));
        // A good start alone opens no port for the remote server; enable(true) does.
        QVERIFY(!tls->isListening());
        engine.server->enable(true);
        QVERIFY(tls->isListening());
        const quint16 port = tls->serverPort();

        auto ssl = QtDeleteLater::share(new QSslSocket);
        QSslConfiguration conf = ssl->sslConfiguration();
        // Replaces the list of authorities with the test certificate, so that the self-signed
        // server can be verified.
        conf.setCaCertificates({m_cert});
        ssl->setSslConfiguration(conf);
        // Connects to the address but verifies the name "localhost", the one in the certificate.
        // The 1 and true after the socket choose CBOR, as the server does.
        auto client = QSharedPointer<AppRemoteBackendClientModule>::create(
            QSharedPointer<AppLaunchMode>::create(), QSharedPointer<QtSslSocket>::create(ssl), 1, true, true, false,
            true, QtSocketAddress("127.0.0.1", port, "localhost"), QThread::currentThread());
        client->initialize(true);
        auto auth = client->processor->passwordCheckClient;
        QVERIFY(auth);
        // Both spies are connected before the event loop runs again, so the first signals are not
        // missed.
        QSignalSpy unauthorized(auth.data(), &QtLxIpcPasswordCheckClientPart::unauthorized);
        QSignalSpy handshake(client->processor->handshake.data(), &QtLxIpcHandshakePart::finished);
        QTRY_COMPARE(handshake.size(), 1);
        QVERIFY(handshake.at(0).at(0).toBool());
        // The engine first answers the status request: not authorized.
        QTRY_COMPARE(unauthorized.size(), 1);
        auth->authorize("wrong", false);
        QTRY_COMPARE(unauthorized.size(), 2);
        // Nothing crosses before the authorization: neither a change from the
        // peer nor one of the engine's records.
        client->settings->setValues({{"MaxDownloads", "7"}}, "ui");
        engine.keepers.sources.infos->add(8, record(8));
        QTest::qWait(100);
        QVERIFY(!client->isReady());
        QVERIFY(client->processor->downloadsInfos->isEmpty());
        QCOMPARE(settings.value("MaxDownloads"), QStringLiteral("3"));

        // Every frame the engine sends on this connection, as it goes out.
        QList<QByteArray> frames;
        // Recording starts here, before the right password is sent, so the first records and
        // settings the engine then sends are among the frames.
        QTRY_COMPARE(engine.server->lxIpcServer->connections().size(), 1);
        const auto root = engine.server->lxIpcServer->connections().first().socket->rootPart();
        connect(root.data(), &QtAbstractLxIpcPart::sendLx, this,
                [&](const QVariantHash& hash) { frames.append(QtAbstractSocketLxIpc::encode(hash, true)); });
        auth->authorize("right horse", false);
        QTRY_VERIFY(client->isReady());
        // Record 8, added while the client was shut out, is now part of what it receives, beside 1
        // to 3.
        QCOMPARE(titles(*client->processor->downloadsInfos), titles(*engine.keepers.sources.infos));
        QCOMPARE(client->settings->value("AntivirusPath"), QStringLiteral("/usr/bin/clamscan"));
        // Even the name of the secret is absent from the client's values, not just its content.
        QVERIFY(!client->settings->values().contains("Http_ProxyPwd"));

        // A protected name and another one changed together: only the other lands.
        client->settings->setValues({{"AntivirusPath", "/tmp/evil"}, {"MaxDownloads", "9"}}, "ui");
        // Both names were sent in one call, so once "9" has arrived the check of the protected
        // value is not merely too early.
        QTRY_COMPARE(settings.value("MaxDownloads"), QStringLiteral("9"));
        QCOMPARE(settings.value("AntivirusPath"), QStringLiteral("/usr/bin/clamscan"));
        // The peer may set a secret, and its "all" keeps the protected values and the secrets.
        client->settings->setValues({{"Https_ProxyPwd", "from-ui"}}, "ui");
        QTRY_COMPARE(settings.value("Https_ProxyPwd"), QStringLiteral("from-ui"));
        // A set of all values would normally drop the names it leaves out. Here only MaxDownloads
        // is given, and the engine still has to keep the names checked below.
        client->settings->setAllValues({{"MaxDownloads", "5"}}, "ui");
        QTRY_COMPARE(settings.value("MaxDownloads"), QStringLiteral("5"));
        for (auto it = protectedValues.cbegin(); it != protectedValues.cend(); ++it)
            QCOMPARE(settings.value(it.key()), it.value());
        QCOMPARE(settings.value("Http_ProxyPwd"), QStringLiteral("hunter2"));
        QCOMPARE(settings.value("networkPasswordsCipherKey"), QStringLiteral("k3y-of-engine"));
        // A change on the engine's side could go out as an update of its own; "hunter3" exists
        // only from here on, so finding it would point to that path.
        settings.setValues({{"Http_ProxyPwd", "hunter3"}}, "engine");
        QTest::qWait(50);
        // With no frames the loop below would pass without testing anything.
        QVERIFY(!frames.isEmpty());
        for (const QByteArray& frame : frames) {
            // One text for each way out: a set value, its later change, the cipher key, a default,
            // and the value the client itself sent.
            for (const char* secret : {"hunter2", "hunter3", "k3y-of-engine", "default-s3cret", "from-ui"})
                QVERIFY2(!frame.contains(secret), secret);
        }

        // Disabling closes the port and also lets go of the peer already connected. The server's
        // own stop is left to the Engine's destructor.
        engine.server->enable(false);
        QVERIFY(!tls->isListening());
        QTRY_VERIFY(!client->connection->socket()->isConnected());
        QTRY_VERIFY(!client->isReady());
        client->initialize(false);
    }

    void preventerHoldsForTheGraceThenFollowsConnections()
    {
        const QString name = QtLocalServerPath::userScopedName("engine-preventer");
        auto server = QSharedPointer<QtLocalServer>::create();
        QVERIFY(server->listen(QtSocketAddress(name)));
        auto state = QSharedPointer<QtAbstractServerState>::create(server);
        // The clock of the preventer, in seconds and moved by hand. It is created at 1000, so 1005
        // lies within the ten seconds of grace and 1011 just past them.
        qint64 now = 1000;
        AppRemoteServerAutoShutdownPreventer preventer(state, [&] { return now; }, 50);
        QSignalSpy changed(&preventer, &QtAppAutoShutdownPreventObject::stateChanged);
        QVERIFY(preventer.preventsAutoShutdown());

        // Within the first ten seconds a peer that comes and goes changes nothing.
        std::vector<QtAbstractServer::SocketPtr> accepted;
        connect(server.data(), &QtAbstractServer::newConnection, this,
                [&] { accepted.push_back(server->nextPendingConnection()); });
        now = 1005;
        auto early = QSharedPointer<QtLocalSocket>::create();
        early->connectToServer(QtSocketAddress(name), QIODevice::ReadWrite);
        // Each step waits for the server's state, so the preventer has really been through a
        // connection and a disconnect before it is checked.
        QTRY_VERIFY(state->hasConnections());
        early->abort();
        QTRY_VERIFY(!state->hasConnections());
        QVERIFY(preventer.preventsAutoShutdown());
        QCOMPARE(changed.size(), 0);

        // The first tick after the grace, with nobody connected, lets go.
        now = 1011;
        QTRY_VERIFY(!preventer.preventsAutoShutdown());
        QCOMPARE(changed.size(), 1);

        auto peer = QSharedPointer<QtLocalSocket>::create();
        peer->connectToServer(QtSocketAddress(name), QIODevice::ReadWrite);
        // The clock stays at 1011: past the grace, the connections alone decide.
        QTRY_VERIFY(preventer.preventsAutoShutdown());
        peer->abort();
        QTRY_VERIFY(!preventer.preventsAutoShutdown());
        // Three changes in all: let go after the grace, held for the peer, let go again.
        QCOMPARE(changed.size(), 3);
    }

    void aNameALiveServerHoldsFailsTheStart()
    {
        const QString name = QtLocalServerPath::userScopedName("engine-taken");
        // Declared before the Engine, so it holds the name until the Engine is gone.
        QtLocalServer holder;
        QVERIFY(holder.listen(QtSocketAddress(name)));
        Engine engine(QSharedPointer<QtLocalServer>::create(), QtSocketAddress(name), false, {});
        engine.server->initialize(true);
        // The start has to report the failure at once, with an error to show, instead of taking
        // the name from the server that lives there.
        QVERIFY(engine.server->initFailed(true));
        QCOMPARE(engine.server->error().code, 1);
        QCOMPARE(QString::fromStdString(engine.server->error().category), QStringLiteral("GenericError"));
        QVERIFY(QString::fromStdString(engine.server->error().description)
                    .startsWith("App backend's server listen failed.\nError: "));
        // A failed start leaves nothing running, so no stop is needed before the server is
        // released.
        QVERIFY(!engine.server->isInitializeRunning());
        engine.server.reset();
    }

    void clientStopAfterShutdownRequestIsBounded()
    {
        const QString name = QtLocalServerPath::userScopedName("engine-hung");
        // A server that accepts and never closes: the engine that ignores the request.
        QtLocalServer hung;
        QVERIFY(hung.listen(QtSocketAddress(name)));
        // Keeps the accepted sockets open. Without this the client could see a disconnect and end
        // before its wait ran out.
        std::vector<QtAbstractServer::SocketPtr> accepted;
        connect(&hung, &QtAbstractServer::newConnection, this, [&] { accepted.push_back(hung.nextPendingConnection()); });
        auto client = localClient(name);
        client->setShutdownWaitMs(200);
        client->initialize(true);
        // Waits for the socket and not for readiness, since nobody answers the handshake on the
        // other end.
        QTRY_VERIFY(client->connection->socket()->isConnected());
        TestLogCapture log;
        client->shutdownServer(true);
        client->initialize(false);
        // Right after the call the stop is still pending. It then has to end through the 200 ms
        // limit, as the log line shows.
        QVERIFY(client->isInitializeRunning());
        QTRY_VERIFY(!client->isInitializeRunning());
        QVERIFY(log.text().contains("aborting it"));
        // A finished stop also releases the processor, so whoever needs the mirrors afterwards has
        // to hold them separately.
        QVERIFY(!client->processor);

        // Without the wish to wait the stop is immediate.
        auto other = localClient(name);
        other->initialize(true);
        QTRY_VERIFY(other->connection->socket()->isConnected());
        other->shutdownServer(false);
        other->initialize(false);
        // Checked before the event loop runs again: with false, the stop does not wait for the
        // server to disconnect.
        QVERIFY(!other->isInitializeRunning());
    }

private:
    // Holds the key and the certificate and serves as the runtime directory, so it has to last
    // through all the tests.
    QTemporaryDir m_dir;
    QSslCertificate m_cert;
    QSslKey m_key;
};

// A QCoreApplication is enough for the sockets and timers used here, so no display is needed.
QTEST_GUILESS_MAIN(TestRemoteEngineServer)
#include "tst_remoteengineserver.moc"
