/*
 * Runs the client side of remote control through whole connection attempts and checks the stages,
 * errors, password frames and log lines that come out. A typical test starts a master process,
 * puts its port into the process-wide master address, and only then starts an RcClient, whose
 * manager it tells to connect. The test then plays the engine through RcTestEngine, or hands B the
 * master's answers by calling processLx() on its clients part. Results are awaited with reaches()
 * or Qt's retrying macros, since the work runs through the event loop. The certificates are made
 * once and shared by the tests.
 */
#include "apprcmasterserveraddress.h"
#include <QtTest>

#include <QSslKey>
#include <QSslSocket>
#include <QSqlQuery>

#include "app/qt/abstracterrorkeyvalue.h"
#include "appabstracterrortostring.h"
#include "applaunchmode.h"
#include "apprcclientloadmanager.h"
#include "apprcclientmanager.h"
#include "holdingtranslator.h"
#include "apprcmasterserverclientlxipcprocessor.h"
#include "apprcmslxipcclientsgeneral.h"
#include "apprcnetworkproxysettings.h"
#include "apprcpasswordssqltable.h"
#include "appremotebackendclientlxipcprocessor.h"
#include "appremotebackendclientmodule.h"
#include "appremotebackendpartssources.h"
#include "appremotebackendserverlxipc.h"
#include "appremotebackendservercoremodule.h"
#include "appremotebackendservermodule.h"
#include "appremotecontrolclientmodule.h"
#include "appremotecontrolcoremodule.h"
#include "appremotecontrolmasterserverclientmodule.h"
#include "qt/db/blowfishcipher.h"
#include "qt/db/qtappsettingsinmemorymanager.h"
#include "qtabstractpasswordkeeper.h"
#include "qtabstractsocketlxipc.h"
#include "qtadvancedclientsocket.h"
#include "qtlxipchandshakepart.h"
#include "qtlxipcpasswordcheckclientpart.h"
#include "qtpasswordcheck.h"
#include "qtsslserver.h"
#include "qtsslsocket.h"
#include "rctestengine.h"
#include "rctestidentity.h"
#include "rctestmasterprocess.h"
#include "recordingpart.h"
#include "testlogcapture.h"

// The client side of remote control: the saved passwords in a real SQLite
// file, and the client module with its managers against the test master in
// a second process and a real engine server module over TLS on loopback.
// The engine's side of the master protocol is scripted by the test.
class TstRcClient : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this once before the tests; if it fails, none of them run.
    void initTestCase();
    // Called by Qt Test before every test function and every data row.
    void init();
    void passwordsTable();
    void passwordsTableOfAnOlderDatabase();
    void nothingConnectsBeforeConnectToServer();
    void newIdentityIsTestedOnANewConnection();
    // Fills the table whose rows connectionKinds() runs through, one run for each row.
    void connectionKinds_data();
    void connectionKinds();
    void savedPasswordsAgainstTheServerModule();
    void reverseServerRefusesOtherPeers();
    void relayConfirmationOrder();
    void handshakeFailureAfterConnected();
    void failedAttemptAndProxyChanges();
    void loadManagerStates();
    void loadViewGoesAsAnotherThreadTellsAChange();

private:
    // Must stay above m_pki: members are initialised in declaration order, and m_pki's initialiser
    // reads the path of this directory.
    QTemporaryDir m_dir;
    RcTestPki m_pki{m_dir.path()};
};

namespace {


// Each call makes a new cipher with the same key, so a test can encipher an id itself and compare
// it with what the table stored.
QSharedPointer<BlowfishCipher> rcClientCipher()
{
    return QSharedPointer<BlowfishCipher>::create(QByteArray("rc-client-test-key"));
}


// A TLS socket of the test authority with the identity of base, or none.
QSharedPointer<QSslSocket> peerSocket(const RcTestPki& pki, const QString& base)
{
    auto ssl = QtDeleteLater::share(new QSslSocket);
    QSslConfiguration c = ssl->sslConfiguration();
    // Replaces the system's authorities, so this socket accepts only peers certified by the test
    // authority.
    c.setCaCertificates({QSslCertificate(RcTestPki::read(pki.caCertPath()), QSsl::Pem)});
    // With an empty base no local certificate is set, and the socket has none to show when the
    // other side asks for it.
    if (!base.isEmpty()) {
        c.setLocalCertificate(QSslCertificate(RcTestPki::read(pki.certPath(base)), QSsl::Pem));
        c.setPrivateKey(QSslKey(RcTestPki::read(pki.keyPath(base)), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey));
    }
    ssl->setSslConfiguration(c);
    return ssl;
}

// The user interface B: the real client module over its own core.
struct RcClient
{
    // Declared first and so destroyed last: the module runs on this instance's core and the
    // password table on its database.
    RcTestInstance rc;
    QSharedPointer<AppRcPasswordsSqlTable> passwords;
    QSharedPointer<AppRemoteControlClientModule> module;
    // The stages seen through changed(), in order and without immediate repeats.
    QList<int> stages;

    // Returns false at the first step that fails. The accessors below dereference the module and
    // its managers, so they may be used only after this has returned true.
    bool start(const RcTestPki& pki, const QString& base)
    {
        if (!rc.start(pki, base))
            return false;
        // The table shares the instance's database, so passwords a test stores here are the ones
        // the module finds.
        passwords = QSharedPointer<AppRcPasswordsSqlTable>::create(rc.store.database.db(), rcClientCipher());
        module = QSharedPointer<AppRemoteControlClientModule>::create(
            AppRemoteControlClientModule::AppCoreSources{
                QSharedPointer<AppLaunchMode>::create(AppLaunchMode::remoteAppClient("VLT-A")), passwords},
            rc.core, QThread::currentThread());
        module->initialize(true);
        // Initialisation goes on in the event loop after initialize() returns. Its end alone is
        // not enough: it may have failed, and both managers must exist before the signal below can
        // be connected.
        if (!QTest::qWaitFor([&] { return !module->isInitializeRunning(); }, 10000) || module->initFailed(true)
            || !module->clientManager || !module->loadManager)
            return false;
        // changed() is posted: it shows the stage that holds when it arrives.
        QObject::connect(manager(), &AppRcClientManager::changed, manager(), [this] {
            // A stage reported again with another result adds nothing: 6 running and then 6 failed
            // leaves a single 6 in the list.
            if (stages.isEmpty() || stages.last() != manager()->stage())
                stages << manager()->stage();
        });
        return true;
    }
    // Shuts the module down and waits for that to finish while the core, the database and the
    // module's members still exist. The check covers a start() that failed before the module was
    // made.
    ~RcClient()
    {
        if (module) {
            module->initialize(false);
            QTRY_VERIFY(!module->isInitializeRunning());
        }
    }

    AppRcClientManager* manager() const { return module->clientManager.data(); }
    QtAdvancedClientSocket* socket() const
    {
        // The cast gives null if the module's socket is of another class.
        return qobject_cast<QtAdvancedClientSocket*>(module->backendClientModule->socket().data());
    }
    QtLxIpcPasswordCheckClientPart* auth() const
    {
        return module->backendClientModule->processor->passwordCheckClient.data();
    }
    // The part that takes the master's "clients" answers. Tests call its processLx() to deliver an
    // answer the master was told to drop.
    AppRcMsLxIpcClientsGeneral* clients() const
    {
        return module->masterServerClientModule->processor()->clients.data();
    }
    // Waits up to 20 seconds for the stage and its result to hold together, running the event loop
    // meanwhile. It polls, so ask for a state that lasts until something else happens, such as a
    // failure or a stage waiting for a dropped answer. On a timeout it logs where the manager
    // really stood.
    bool reaches(int stage, int result = AppRcClientManager::StageSucceeded) const
    {
        const bool ok = QTest::qWaitFor(
            [&] { return manager()->stage() == stage && manager()->stageResult() == result; }, 20000);
        if (!ok)
            qWarning() << "stage" << manager()->stage() << "result" << manager()->stageResult()
                       << errorToText(manager()->lastError());
        return ok;
    }
};

// The password frames B's password part sends.
struct SentPasswords
{
    QStringList sent;
    explicit SentPasswords(QtLxIpcPasswordCheckClientPart* part)
    {
        // Listening to sendLx catches the frames whoever caused them: the manager with a saved
        // password, the user's answer, or the part repeating its last one.
        QObject::connect(part, &QtAbstractLxIpcPart::sendLx, part, [this](const QVariantHash& hash) {
            if (hash.value("reason").toString() == QLatin1String("authorize"))
                sent << hash.value("password").toString();
        });
    }
};

// Tells whether part can be made from whole by leaving entries out. With whole 1,2,4,3,5,6,7 the
// part 1,4,3,7 passes, as the 2, 5 and 6 are skipped. The part 3,4 fails: after the 3 no 4
// follows. An empty part passes.
bool isOrderedPart(const QList<int>& part, const QList<int>& whole)
{
    qsizetype at = 0;
    for (int value : part) {
        while (at < whole.size() && whole.at(at) != value)
            ++at;
        if (at == whole.size())
            return false;
        // Steps past the match, so one entry of whole cannot serve two of part: 6,6 fails against
        // a single 6.
        ++at;
    }
    return true;
}

// For failure messages: the stages 1, 2 and 4 give "1,2,4".
QString stagesText(const QList<int>& stages)
{
    QStringList texts;
    for (int stage : stages)
        texts << QString::number(stage);
    return texts.join(',');
}

} // namespace

void TstRcClient::initTestCase()
{
    QVERIFY(QSslSocket::supportsSsl());
    // The master is a program of its own, so a build without it stops here instead of failing in
    // each test.
    QVERIFY(QFile::exists(RcTestMasterProcess::program()));
    QVERIFY(m_pki.makeCa());
    QVERIFY(m_pki.issue("master", RcClientMasterName));
    // The first argument names the files, the second the identity in the certificate. The tests
    // start the instances by the first and connect to the second.
    QVERIFY(m_pki.issue("a", "VLT-A"));
    QVERIFY(m_pki.issue("b", "VLT-B"));
    QVERIFY(m_pki.issue("other", "VLT-OTHER"));
    // Only the host is fixed here. Each master process has its own port, which the test sets once
    // the process has started.
    AppRcMasterServerAddress::setHost(QStringLiteral("127.0.0.1"));
}

void TstRcClient::init()
{
    // The address settings are static and outlive a test, so the authority is set afresh for each
    // one.
    AppRcMasterServerAddress::setCaFile(m_pki.caCertPath());
}

void TstRcClient::passwordsTable()
{
    TestDatabase database;
    AppRcPasswordsSqlTable table(database.db(), rcClientCipher());
    QVERIFY(!table.failed);
    QVERIFY(table.readAll().isEmpty());
    QVERIFY(table.rememberPassword("VLT-1", "first"));
    // A second password for the same id replaces the first, so two rows are left after three
    // calls.
    QVERIFY(table.rememberPassword("VLT-1", "second"));
    QVERIFY(table.rememberPassword("VLT-2", "other"));
    QCOMPARE(table.readAll(), (QHash<QString, QString>{{"VLT-1", "second"}, {"VLT-2", "other"}}));

    // Stored enciphered, the same id always as the same bytes.
    auto [q, prepared] = database.db()->createQuery("SELECT id, password FROM rcPasswords");
    // Reads the table directly, past the deciphering in readAll(), to see the bytes as they are
    // stored.
    QVERIFY(prepared && q.exec());
    QList<QByteArray> ids;
    while (q.next()) {
        ids << q.value(0).toByteArray();
        QVERIFY(!q.value(0).toByteArray().contains("VLT-"));
        QVERIFY(!q.value(1).toByteArray().contains("second") && !q.value(1).toByteArray().contains("other"));
    }
    QCOMPARE(ids.size(), 2);
    // Enciphering the id again has to give the stored bytes. If equal ids gave different bytes, a
    // row could not be found by its enciphered id.
    QVERIFY(ids.contains(rcClientCipher()->encryptString("VLT-1")));

    QVERIFY(table.removePassword("VLT-1"));
    // Removing an id that has no row counts as success.
    QVERIFY(table.removePassword("VLT-absent"));
    QCOMPARE(table.readAll(), (QHash<QString, QString>{{"VLT-2", "other"}}));

    // A row of another key or of damaged bytes reads as something, never a crash.
    QVERIFY(database.exec("INSERT INTO rcPasswords (id, password) VALUES (:i, :p)",
                          {{":i", QByteArray("\x01\x02\x03", 3)}, {":p", QByteArray(16, '\xff')}}));
    // The damaged row is still counted beside VLT-2, and the good row must read as before. Its id
    // of 3 bytes is shorter than Blowfish's block of 8.
    QCOMPARE(table.readAll().size(), 2);
    QCOMPARE(table.readAll().value("VLT-2"), QString("other"));
}

void TstRcClient::passwordsTableOfAnOlderDatabase()
{
    TestDatabase database;
    // The older layout has no password column, so the table's constructor has to add it to the
    // existing table.
    QVERIFY(database.exec("CREATE TABLE rcPasswords (id BLOB PRIMARY KEY)"));
    QVERIFY(database.exec("INSERT INTO rcPasswords (id) VALUES (:i)", {{":i", rcClientCipher()->encryptString("VLT-9")}}));
    AppRcPasswordsSqlTable table(database.db(), rcClientCipher());
    QVERIFY(!table.failed);
    // Exactly one: the column is there and was not added twice.
    QVERIFY(table.tableColumns("rcPasswords").count("password") == 1);
    // The old row survives the change with its id readable and its password empty.
    QCOMPARE(table.readAll(), (QHash<QString, QString>{{"VLT-9", QString()}}));
    QVERIFY(table.rememberPassword("VLT-9", "now"));
    QCOMPARE(table.readAll().value("VLT-9"), QString("now"));
}

void TstRcClient::nothingConnectsBeforeConnectToServer()
{
    RcTestMasterProcess master;
    QVERIFY(master.start(m_pki));
    AppRcMasterServerAddress::setPort(quint16(master.port));
    RcClient b;
    QVERIFY(b.start(m_pki, "b"));
    // Gives an unwanted connection time to show itself before the checks that nothing has started.
    QTest::qWait(300);
    QVERIFY(!b.module->masterServerClientModule->socket()->isConnected());
    QCOMPARE(b.socket()->state(), QtAbstractSocket::UnconnectedState);
    QCOMPARE(b.manager()->stage(), int(AppRcClientManager::NotStarted));
    QVERIFY(!b.manager()->isRunning());
    QSignalSpy changed(b.manager(), &AppRcClientManager::changed);
    b.manager()->connectToServer(QString());
    QVERIFY(!b.manager()->isRunning());
    // changed() is posted, so a count read straight after the call would be 0 even if the empty
    // name had started something.
    QTest::qWait(50);
    QCOMPARE(changed.count(), 0);
}

void TstRcClient::newIdentityIsTestedOnANewConnection()
{
    TestLogCapture log;
    RcTestMasterProcess master;
    QVERIFY(master.start(m_pki));
    AppRcMasterServerAddress::setPort(quint16(master.port));
    RcClient b;
    QVERIFY(b.start(m_pki, "b"));
    // Without an identity the manager has to get a new one from the master before it can go on.
    b.rc.core->m_identityKeeper->setIdentity(QByteArray(), QByteArray());
    QVERIFY(b.rc.core->m_identityKeeper->isEmpty());
    // No such engine: the attempt ends at the status query, past the identity test.
    b.manager()->connectToServer("VLT-NONE");
    QVERIFY(b.reaches(AppRcClientManager::QueryServerStatus, AppRcClientManager::StageFailed));
    // The id is now the one the master gave out: VLT- and eight digits, no longer the VLT-B that
    // the client started with.
    QVERIFY(QRegularExpression("^VLT-\\d{8}$").match(b.rc.core->m_identityKeeper->id()).hasMatch());
    // The new identity must pass its test the first time. A rejected one would be reset and asked
    // for again, and the attempt could still end at the same stage.
    QCOMPARE(log.text().count("[AppRcClientManager]: resetting identity..."), 0);
    // Going over to a connection with the new identity is intended and must not be reported as a
    // loss.
    QVERIFY(!log.text().contains("lost connection with master server"));
}

void TstRcClient::connectionKinds_data()
{
    QTest::addColumn<QStringList>("switches");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QList<int>>("stages");
    // The stages stand in the order they happen, so 4 comes before 3. The master's status answer
    // is dropped because the test supplies one that says the engine is reachable, and this path
    // has no stage 5.
    QTest::newRow("direct") << QStringList{"--drop", "queryServerStatus"} << int(AppRcClientManager::ConnectDirect)
                            << QList<int>{1, 2, 4, 3, 6, 7};
    QTest::newRow("reverse") << QStringList{} << int(AppRcClientManager::ConnectReverse)
                             << QList<int>{1, 2, 4, 3, 5, 6, 7};
    // The switch makes the master report both sides as unreachable, which leaves the relay as the
    // only way.
    QTest::newRow("relayed") << QStringList{"--unreachable"} << int(AppRcClientManager::ConnectViaProxy)
                             << QList<int>{1, 2, 4, 3, 5, 6, 7};
}

void TstRcClient::connectionKinds()
{
    QFETCH(QStringList, switches);
    QFETCH(int, kind);
    QFETCH(QList<int>, stages);
    TestLogCapture log;
    RcTestMasterProcess master;
    QVERIFY(master.start(m_pki, switches));
    AppRcMasterServerAddress::setPort(quint16(master.port));
    RcTestEngine a;
    QVERIFY(a.start(m_pki, "a"));
    // Registering lets the master pass B's reverse and relay requests on to this engine.
    QVERIFY(a.registerAt(master.port));
    RcClient b;
    QVERIFY(b.start(m_pki, "b"));
    // Stored before the attempt, so that the manager finds it when the engine demands a password.
    QVERIFY(b.passwords->rememberPassword("VLT-A", RcTestEnginePassword));
    // Both spies are in place before the attempt starts, so no early signal is missed.
    QSignalSpy authorized(b.auth(), &QtLxIpcPasswordCheckClientPart::authorized);
    QSignalSpy asked(b.manager(), &AppRcClientManager::unauthorized);

    b.manager()->connectToServer("VLT-A");
    QVERIFY(b.manager()->isRunning());
    if (kind == AppRcClientManager::ConnectDirect) {
        // The master's answer, scripted: A is reachable on its engine's port.
        QVERIFY(b.reaches(AppRcClientManager::QueryServerStatus, AppRcClientManager::StageRunning));
        b.clients()->processLx({{"name", "clients"},
                                {"reason", "queryServerStatus"},
                                {"addr", "127.0.0.1"},
                                {"port", int(a.tls->serverPort())},
                                {"reachability", 1}});
    } else if (kind == AppRcClientManager::ConnectReverse) {
        // The request reaches the engine through the master and carries the port on which B waits.
        // The engine then connects there and expects B's own certificate.
        const QVariantHash request = a.waitForMasterRequest("requestReverseConnect");
        QCOMPARE(request.value("clientName").toString(), QString("VLT-B"));
        QVERIFY(a.connectBack("127.0.0.1", quint16(request.value("port").toUInt()), "VLT-B"));
    } else {
        // Here the port belongs to the master's relay, so the engine expects the master's
        // certificate at the other end. The confirmation afterwards tells B that the engine's side
        // is in place.
        const QVariantHash request = a.waitForMasterRequest("requestProxyConnect");
        QVERIFY(a.connectBack("127.0.0.1", quint16(request.value("port").toUInt()), RcClientMasterName));
        a.confirmRelay("VLT-B");
    }
    QVERIFY(b.reaches(AppRcClientManager::Connected));
    QVERIFY(!b.manager()->isRunning());
    QCOMPARE(b.manager()->connectionKind(), kind);
    // The posted changed() may show two quick stages as the later one: what
    // it shows keeps the order, and the stages that wait for an answer show.
    QTest::qWait(100);
    // A direct run recorded as 1,4,3,6,7 passes though the 2 was merged away; 1,3,4,6,7 would not.
    QVERIFY2(isOrderedPart(b.stages, stages), qPrintable(stagesText(b.stages)));
    for (int stage : {6, 7})
        QVERIFY2(b.stages.contains(stage), qPrintable(stagesText(b.stages)));
    // Stage 5 separates the kinds: it must show for the reverse and the relayed connection and
    // must be absent from a direct one.
    QCOMPARE(b.stages.contains(5), stages.contains(5));
    QVERIFY(log.text().contains("[AppRcClientManager]: connecting to master server..."));
    QVERIFY(log.text().contains("[AppRcClientManager]: connecting to server..."));
    QVERIFY(log.text().contains("[AppRcClientManager]: Done!"));
    QCOMPARE(log.text().contains("[AppRcClientManager]: performing direct connection..."),
             kind == AppRcClientManager::ConnectDirect);
    // The saved password opens the engine without asking the user.
    QTRY_COMPARE_WITH_TIMEOUT(authorized.count(), 1, 10000);
    QCOMPARE(asked.count(), 0);

    // The engine goes: the end is reported, the record kept.
    QSignalSpy ended(b.manager(), &AppRcClientManager::disconnectedFromRemoteApp);
    // Closes the connection from the engine's side, so B has to notice the end by itself.
    a.server->enable(false);
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 10000);
    QVERIFY(log.text().contains("[AppRcClientManager]: connection to app server was terminated."));
    QCOMPARE(b.manager()->serverName(), QString("VLT-A"));
}

void TstRcClient::savedPasswordsAgainstTheServerModule()
{
    RcTestMasterProcess master;
    // With the status answer dropped, each attempt stops at the query until connectB() supplies
    // the address of the engine.
    QVERIFY(master.start(m_pki, {"--drop", "queryServerStatus"}));
    AppRcMasterServerAddress::setPort(quint16(master.port));
    RcTestEngine a;
    QVERIFY(a.start(m_pki, "a"));
    RcClient b;
    QVERIFY(b.start(m_pki, "b"));
    // Takes B from idle to Connected over a direct connection. The running state of the query has
    // to be reached first, since an answer that comes in another stage is ignored.
    const auto connectB = [&] {
        QVERIFY(b.passwords);
        b.manager()->connectToServer("VLT-A");
        QVERIFY(b.reaches(AppRcClientManager::QueryServerStatus, AppRcClientManager::StageRunning));
        b.clients()->processLx({{"name", "clients"}, {"reason", "queryServerStatus"}, {"addr", "127.0.0.1"},
                                {"port", int(a.tls->serverPort())}, {"reachability", 1}});
        QVERIFY(b.reaches(AppRcClientManager::Connected));
    };
    QVERIFY(b.passwords->rememberPassword("VLT-A", "wrong horse"));
    // Attached before connecting, so that the very first password frame is recorded.
    SentPasswords sent(b.auth());
    QSignalSpy asked(b.manager(), &AppRcClientManager::unauthorized);
    QSignalSpy authorized(b.auth(), &QtLxIpcPasswordCheckClientPart::authorized);
    connectB();

    // A wrong saved password: sent once, removed, then the user is asked.
    QTRY_COMPARE_WITH_TIMEOUT(asked.count(), 1, 10000);
    QCOMPARE(sent.sent, QStringList{"wrong horse"});
    QVERIFY(!b.passwords->readAll().contains("VLT-A"));

    // An empty answer sends nothing and asks again.
    b.manager()->authorize(QString(), true);
    // Read without waiting: the manager asks again within the call itself.
    QCOMPARE(asked.count(), 2);
    QCOMPARE(sent.sent.size(), 1);

    // A password to save is stored before the engine answers.
    b.manager()->authorize(RcTestEnginePassword, true);
    // Read before the event loop runs again, so no answer of the engine can have arrived yet.
    QCOMPARE(b.passwords->readAll().value("VLT-A"), RcTestEnginePassword);
    QCOMPARE(sent.sent.last(), RcTestEnginePassword);
    QTRY_COMPARE_WITH_TIMEOUT(authorized.count(), 1, 10000);

    // The engine's password changes. "authorized" reset the flag, so the next
    // demand tries the saved password (sent again by the part) instead of
    // removing it at once; its rejection then removes it and asks the user.
    a.keeper->value = QStringLiteral("new horse");
    QSignalSpy ended(b.manager(), &AppRcClientManager::disconnectedFromRemoteApp);
    a.server->enable(false);
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 10000);
    a.server->enable(true);
    // Marks the end of the earlier frames, so that the comparison below sees only those of the new
    // connection.
    const int sentBefore = sent.sent.size();
    // The same record: the socket alone connects again.
    b.socket()->connectToServer(QtSocketAddress("127.0.0.1", a.tls->serverPort(), "VLT-A"), QIODevice::ReadWrite);
    // The third question: the first followed the wrong saved password, the second the empty
    // answer, and this one the changed password.
    QTRY_COMPARE_WITH_TIMEOUT(asked.count(), 3, 10000);
    // Exactly two frames: the old password is tried twice on this connection and then given up.
    QCOMPARE(sent.sent.mid(sentBefore), (QStringList{RcTestEnginePassword, RcTestEnginePassword}));
    QVERIFY(!b.passwords->readAll().contains("VLT-A"));

    // Without saving: nothing stored, and a rejection asks at once.
    b.manager()->authorize(QStringLiteral("guess"), false);
    QTRY_COMPARE_WITH_TIMEOUT(asked.count(), 4, 10000);
    // The old entry was removed above and "guess" was not to be saved, so the whole table is
    // empty.
    QVERIFY(b.passwords->readAll().isEmpty());
    b.manager()->authorize(QStringLiteral("new horse"), false);
    // The second success, after the one with the saved password before the engine's change.
    QTRY_COMPARE_WITH_TIMEOUT(authorized.count(), 2, 10000);
    QVERIFY(b.passwords->readAll().isEmpty());
}

void TstRcClient::reverseServerRefusesOtherPeers()
{
    TestLogCapture log;
    RcTestMasterProcess master;
    QVERIFY(master.start(m_pki));
    AppRcMasterServerAddress::setPort(quint16(master.port));
    RcTestEngine a;
    QVERIFY(a.start(m_pki, "a"));
    QVERIFY(a.registerAt(master.port));
    RcClient b;
    QVERIFY(b.start(m_pki, "b"));
    // A password is stored on purpose: the checks at the end show that it did not go to the wrong
    // peer.
    QVERIFY(b.passwords->rememberPassword("VLT-A", RcTestEnginePassword));
    SentPasswords sent(b.auth());
    b.manager()->connectToServer("VLT-A");
    const QVariantHash request = a.waitForMasterRequest("requestReverseConnect");
    // The port B opened for the engine, learned from the request just as the engine learns it.
    const quint16 port = quint16(request.value("port").toUInt());
    QVERIFY(port != 0);

    // Without a certificate: refused in the handshake; the attempt waits on.
    {
        auto bare = peerSocket(m_pki, QString());
        QSignalSpy errors(bare.data(), &QSslSocket::errorOccurred);
        // The name given is the one in B's certificate, so the caller has no objection of its own
        // and only B's refusal is tested.
        bare->connectToHostEncrypted("127.0.0.1", port, "VLT-B");
        // The refusal may show as an error or simply as a closed socket, depending on how far the
        // handshake got, so either will do.
        QTRY_VERIFY_WITH_TIMEOUT(errors.count() > 0 || bare->state() == QAbstractSocket::UnconnectedState, 10000);
        // Time for B to take the connection wrongly, which the following checks would show.
        QTest::qWait(100);
        QVERIFY(!b.socket()->isConnected());
        QCOMPARE(b.manager()->stage(), int(AppRcClientManager::ConnectServer));
        QVERIFY(b.manager()->isRunning());
    }

    // Certified by the authority, but of another id: aborted before any password.
    auto other = peerSocket(m_pki, "other");
    QByteArray received;
    // Keeps whatever B sends to the wrong peer, to be searched for the password afterwards.
    connect(other.data(), &QSslSocket::readyRead, this, [&] { received += other->readAll(); });
    other->connectToHostEncrypted("127.0.0.1", port, "VLT-B");
    // Unlike the peer without a certificate, this one ends the whole attempt with an error and
    // does not leave B waiting.
    QVERIFY(b.reaches(AppRcClientManager::ConnectServer, AppRcClientManager::StageFailed));
    QCOMPARE(b.manager()->lastError().code, 9);
    QCOMPARE(b.manager()->lastError().source, std::string("apprcclientmanager,peer"));
    QVERIFY(!b.manager()->isRunning());
    // B has to close the connection itself; the test's socket does nothing to end it.
    QTRY_VERIFY_WITH_TIMEOUT(other->state() == QAbstractSocket::UnconnectedState, 10000);
    QTest::qWait(100);
    QVERIFY(sent.sent.isEmpty());
    // Checked on the wire as well as at the password part, so a frame sent by another route would
    // be found too.
    QVERIFY(!received.contains(RcTestEnginePassword.toUtf8()));
    QVERIFY(log.text().contains("stage 6 failed with error"));
}

void TstRcClient::relayConfirmationOrder()
{
    // The master's answer to B's relay request is held back, so the engine's
    // confirmation can come first; the test hands the answer over itself.
    RcTestMasterProcess master;
    // The first switch forces the relay, the second leaves B without its answer until answerB() is
    // called.
    QVERIFY(master.start(m_pki, {"--unreachable", "--drop", "requestProxyConnect"}));
    AppRcMasterServerAddress::setPort(quint16(master.port));
    RcTestEngine a;
    QVERIFY(a.start(m_pki, "a"));
    QVERIFY(a.registerAt(master.port));
    // Stands in for the dropped answer and tells B the port of the master's relay, on which it
    // then connects its socket.
    const auto answerB = [&](RcClient& b) {
        b.clients()->processLx({{"name", "clients"}, {"reason", "requestProxyConnect"}, {"addr", QString()},
                                {"port", int(master.relayPort)}});
    };
    {
        // Each block makes a new client, so no attempt inherits the state of the one before. The
        // master and the engine are shared by all three.
        RcClient b;
        QVERIFY(b.start(m_pki, "b"));
        b.manager()->connectToServer("VLT-A");
        // Drops the requests of earlier attempts, so that the wait below cannot return an old one.
        a.masterPart->received.clear();
        a.waitForMasterRequest("requestProxyConnect");
        // Confirmed first: the attempt waits for the socket.
        a.confirmRelay("VLT-B");
        // answerB() is not called in this block, so B has no relay to connect to and must stay at
        // this stage.
        QTest::qWait(200);
        QCOMPARE(b.manager()->stage(), int(AppRcClientManager::ConnectServer));
        QVERIFY(b.manager()->isRunning());
        // A code 0 from the socket after the confirmation ends the attempt.
        emit b.socket()->errorOccurred(AbstractError());
        // Together with the next block this shows that the same signal counts only once the
        // confirmation is in.
        QCOMPARE(b.manager()->stageResult(), int(AppRcClientManager::StageFailed));
    }
    {
        RcClient b;
        QVERIFY(b.start(m_pki, "b"));
        b.manager()->connectToServer("VLT-A");
        a.masterPart->received.clear();
        const QVariantHash request = a.waitForMasterRequest("requestProxyConnect");
        // Before the confirmation a code 0 from the socket changes nothing.
        emit b.socket()->errorOccurred(AbstractError());
        QCOMPARE(b.manager()->stageResult(), int(AppRcClientManager::StageRunning));
        // The socket first: Connected at once, the later confirmation ignored.
        QVERIFY(a.connectBack("127.0.0.1", quint16(request.value("port").toUInt()), RcClientMasterName));
        // Only now does B learn the port. The engine is already waiting at the relay, so B's
        // socket can be joined with it.
        answerB(b);
        QVERIFY(b.reaches(AppRcClientManager::Connected));
        QTest::qWait(100);
        QSignalSpy changed(b.manager(), &AppRcClientManager::changed);
        // Carries an error on purpose: if the manager still listened to confirmations, this one
        // would turn the connected state into a failure.
        a.confirmRelay("VLT-B", AbstractError(5, "Master", "ms,1", "late"));
        // The confirmation travels through the master, so its arrival has to be waited for before
        // the absence of a change means anything.
        QTest::qWait(200);
        QCOMPARE(b.manager()->stage(), int(AppRcClientManager::Connected));
        QCOMPARE(changed.count(), 0);
    }
    {
        RcClient b;
        QVERIFY(b.start(m_pki, "b"));
        b.manager()->connectToServer("VLT-A");
        a.masterPart->received.clear();
        a.waitForMasterRequest("requestProxyConnect");
        // A failed confirmation before the socket fails the attempt with its error.
        a.confirmRelay("VLT-B", AbstractError(5, "Master", "ms,2", "engine side failed"));
        QVERIFY(b.reaches(AppRcClientManager::ConnectServer, AppRcClientManager::StageFailed));
        // The source is the engine's own, which shows that its error was passed on and not
        // replaced by a general one.
        QCOMPARE(b.manager()->lastError().source, std::string("ms,2"));
    }
}

void TstRcClient::handshakeFailureAfterConnected()
{
    TestLogCapture log;
    RcTestMasterProcess master;
    // The engine is not registered in this test: the status answer is scripted and the connection
    // direct, so the master never has to reach it.
    QVERIFY(master.start(m_pki, {"--drop", "queryServerStatus"}));
    AppRcMasterServerAddress::setPort(quint16(master.port));
    RcTestEngine a;
    QVERIFY(a.start(m_pki, "a"));
    RcClient b;
    QVERIFY(b.start(m_pki, "b"));
    b.manager()->connectToServer("VLT-A");
    QVERIFY(b.reaches(AppRcClientManager::QueryServerStatus, AppRcClientManager::StageRunning));
    b.clients()->processLx({{"name", "clients"}, {"reason", "queryServerStatus"}, {"addr", "127.0.0.1"},
                            {"port", int(a.tls->serverPort())}, {"reachability", 1}});
    QVERIFY(b.reaches(AppRcClientManager::Connected));
    // No event loop runs from here to the count after the failed handshake, so posted changes
    // cannot arrive and only directly emitted ones are counted.
    QSignalSpy changed(b.manager(), &AppRcClientManager::changed);
    QSignalSpy ended(b.manager(), &AppRcClientManager::disconnectedFromRemoteApp);
    // A handshake result in another stage, or a good one, changes nothing.
    emit b.module->backendClientModule->processor->handshake->finished(true);
    QCOMPARE(changed.count(), 0);
    emit b.module->backendClientModule->processor->handshake->finished(false);
    // Emitted at once, not posted.
    QCOMPARE(changed.count(), 1);
    // The manager goes back from Connected to the connecting stage and marks that as failed.
    QCOMPARE(b.manager()->stage(), int(AppRcClientManager::ConnectServer));
    QCOMPARE(b.manager()->stageResult(), int(AppRcClientManager::StageFailed));
    QCOMPARE(b.manager()->lastError().code, 13);
    QCOMPARE(b.manager()->lastError().source, std::string("apprcclientmanager,747"));
    // The user sees a text made from the error, not its code and source.
    QCOMPARE(AppAbstractErrorToString().toString(b.manager()->lastError(), true), QString("Incompatible version"));
    QVERIFY(log.text().contains("[AppRcClientManager]: handshake has failed."));
    // A failed handshake also ends the connection to the engine, which is reported like any other
    // end.
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 10000);
    QVERIFY(log.text().contains("[AppRcClientManager]: connection to app server was terminated."));
}

void TstRcClient::failedAttemptAndProxyChanges()
{
    RcTestMasterProcess master;
    QVERIFY(master.start(m_pki));
    AppRcMasterServerAddress::setPort(quint16(master.port));
    RcClient b;
    QVERIFY(b.start(m_pki, "b"));
    // Signals both the start and the end of an attempt, so a complete one adds 2.
    QSignalSpy running(b.manager(), &QtRunningObject::running);
    // No such engine at the master: the status query fails.
    b.manager()->connectToServer("VLT-NONE");
    // A second call during the attempt is ignored.
    b.manager()->connectToServer("VLT-ELSE");
    QVERIFY(b.reaches(AppRcClientManager::QueryServerStatus, AppRcClientManager::StageFailed));
    QCOMPARE(b.manager()->serverName(), QString("VLT-NONE"));
    QCOMPARE(b.manager()->lastError().code, 2);
    // One start and one end. An attempt for VLT-ELSE would have added its own.
    QCOMPARE(running.count(), 2);

    // Answers in another stage, after the failure or unasked change nothing.
    QTest::qWait(100);
    // Made after the wait, so the posted reports of the failure itself are not counted.
    QSignalSpy changed(b.manager(), &AppRcClientManager::changed);
    b.clients()->processLx({{"name", "clients"}, {"reason", "queryServerStatus"}, {"addr", "127.0.0.1"},
                            {"port", 1}, {"reachability", 1}});
    b.clients()->processLx({{"name", "clients"}, {"reason", "requestProxyConnect__ResultFromServer"}});
    QTest::qWait(50);
    QCOMPARE(changed.count(), 0);

    const auto proxy = b.rc.core->m_proxySettings;
    emit proxy->proxySettingsChanged(true);
    QTest::qWait(50);
    // With true the signal starts nothing; with false, below, the last attempt is repeated for the
    // same server.
    QVERIFY(!b.manager()->isRunning());
    QCOMPARE(running.count(), 2);
    emit proxy->proxySettingsChanged(false);
    QVERIFY(b.manager()->isRunning());
    QCOMPARE(b.manager()->serverName(), QString("VLT-NONE"));
    QVERIFY(b.reaches(AppRcClientManager::QueryServerStatus, AppRcClientManager::StageFailed));
    // While running, a proxy change starts nothing.
    b.manager()->connectToServer("VLT-NONE");
    // Read after the attempt has started, so only its end is still to come. Had either of the two
    // signals below started another attempt, the count would rise by more than 1.
    const int runs = running.count();
    emit proxy->proxySettingsChanged(false);
    emit proxy->proxySettingsChanged(false);
    QVERIFY(b.reaches(AppRcClientManager::QueryServerStatus, AppRcClientManager::StageFailed));
    QCOMPARE(running.count(), runs + 1);
}

void TstRcClient::loadManagerStates()
{
    RcTestMasterProcess master;
    QVERIFY(master.start(m_pki));
    AppRcMasterServerAddress::setPort(quint16(master.port));
    RcClient b;
    QVERIFY(b.start(m_pki, "b"));
    AppRcClientLoadManager* load = b.module->loadManager.data();
    // Before the first attempt the view is idle: nothing is loading, nothing is ready and there is
    // no error to show.
    QVERIFY(!load->loading() && !load->ready());
    QVERIFY(load->error().isEmpty());
    QVERIFY(load->canUserRetryLoad() && load->canUserCancelLoad());

    QSignalSpy errorChanged(load, &AppAbstractUiFrontendAsyncLoadManager::errorChanged);
    QSignalSpy loadingChanged(load, &AppAbstractUiFrontendAsyncLoadManager::loadingChanged);
    b.manager()->connectToServer("VLT-NONE");
    // The view puts the name of the server into its text, so the status shows that this attempt is
    // the one displayed.
    QTRY_COMPARE_WITH_TIMEOUT(load->status(), QString("Connecting to remote VLT (VLT-NONE)..."), 10000);
    QVERIFY(load->loading());
    QTRY_COMPARE_WITH_TIMEOUT(load->status(), QString("Failed."), 20000);
    QVERIFY(!load->loading());
    QCOMPARE(errorChanged.count(), 1);
    const QString firstError = load->error();
    QVERIFY(!firstError.isEmpty());

    // The manager's later reports of the same failed state change nothing.
    QSignalSpy statusChanged(load, &AppAbstractUiFrontendAsyncLoadManager::statusChanged);
    // The same state is told three times over, and the counts below must stay as they were.
    for (int i = 0; i < 3; ++i)
        emit b.manager()->changed();
    QCOMPARE(errorChanged.count(), 1);
    QCOMPARE(statusChanged.count(), 0);
    // A retry clears the error with the new attempt and sets it again when it fails.
    load->retryLoad();
    QTRY_VERIFY_WITH_TIMEOUT(!load->loading() && load->status() == QString("Failed."), 20000);
    // One from the first failure, one as the retry clears the error and one as it fails again.
    QCOMPARE(errorChanged.count(), 3);
    QCOMPARE(load->error(), firstError);
    // At least two: from "Failed." to the connecting text and back again.
    QVERIFY(statusChanged.count() >= 2);

    QSignalSpy cancel(b.module.data(), &AppRemoteControlClientModule::cancelLoadRequested);
    load->cancelLoad();
    // Waited for, so it holds whether the request comes within the call or through the event loop.
    QTRY_COMPARE(cancel.count(), 1);

    // Once the client manager is gone, retry and authorize do nothing.
    QSignalSpy asked(load, &AppAbstractUiFrontendAsyncLoadManager::unauthorized);
    // Watches the manager without keeping it alive.
    QWeakPointer<AppRcClientManager> weak = b.module->clientManager;
    // Keeps the view alive when the module lets go of it, so that it can be called without its
    // manager.
    QSharedPointer<AppRcClientLoadManager> keepLoad = b.module->loadManager;
    b.module->loadManager.reset();
    b.module->clientManager.reset();
    // Proves that the manager is really gone and that the view holds no owning reference to it.
    // Without this the calls below would test nothing.
    QVERIFY(!weak);
    keepLoad->retryLoad();
    keepLoad->authorize(QString(), false);
    QTest::qWait(50);
    QCOMPARE(asked.count(), 0);
    // The last text stays: a retry that had started would have changed it.
    QCOMPARE(keepLoad->status(), QString("Failed."));
}

// The loading view goes while another thread's report of the client
// manager's change is inside the view's handler: the handler must not reach
// the gone view.
void TstRcClient::loadViewGoesAsAnotherThreadTellsAChange()
{
    RcTestMasterProcess master;
    QVERIFY(master.start(m_pki));
    AppRcMasterServerAddress::setPort(quint16(master.port));
    RcClient b;
    QVERIFY(b.start(m_pki, "b"));
    // Turns null when the view is destroyed and does not keep it alive, so it can prove the
    // destruction below.
    QPointer<AppRcClientLoadManager> load = b.module->loadManager.data();
    QVERIFY(load && !load->ready());
    // Atomic because this thread sets it while the translator reads it from the teller's thread.
    std::atomic<bool> gone{false};
    HoldingTranslator translator;
    translator.context = "AppRcClientLoadManager";
    // Lets the held handler go on only after the view has been destroyed.
    translator.release = [&] { return gone.load(); };
    QCoreApplication::installTranslator(&translator);
    // Not connected: the handler names the attempt, which holds it there.
    QThread* teller = QThread::create([&] { emit b.manager()->changed(); });
    teller->start();
    // The view may go only once the handler is inside it; an earlier reset would miss the case
    // under test.
    QVERIFY(QTest::qWaitFor([&] { return translator.held.load(); }, 10000));
    b.module->loadManager.reset();
    // The view must be gone while the other thread is still held, so its destruction cannot have
    // waited for the handler.
    QVERIFY(!load);
    // Has to come before wait(): the teller stays held until it sees this, and the test would
    // hang.
    gone = true;
    // The thread must have ended before it is deleted, as Qt aborts when a running QThread is
    // destroyed.
    teller->wait();
    delete teller;
    // Removed only after the teller has finished, so no call from that thread can still be inside
    // the translator.
    QCoreApplication::removeTranslator(&translator);
    // Nothing the gone view was sent is left to run.
    QCoreApplication::processEvents();
    // Only the view went; the client manager that sent the report is still there.
    QVERIFY(b.module->clientManager);
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TstRcClient)
#include "tst_rcclient.moc"
