#include "apprcmasterserveraddress.h"
#include <QtTest>

#include "appdataaccesshelper.h"
#include "appmiscdata.h"
#include "apprcpeeridentitykeeper.h"
#include "qt/db/qtappmiscdatacachedsqltable.h"
#include "apprcpasswordssqltable.h"
#include "e2eaccessibility.h"
#include "e2edesktop.h"
#include "e2epayload.h"
#include "e2euser.h"
#include "qt/db/blowfishcipher.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/db/qtstoredpasswordsciphers.h"
#include "qt/misc/portablepathsmapper.h"
#include "rctestengine.h"
#include "rctestmasterprocess.h"
#include "wwwtestserver.h"

#include <QSslSocket>

namespace {

constexpr int RcClientStartMs = 120000;

} // namespace

// The real vlt started as the remote-control client of engine "VLT-A", as a
// user starts it after choosing to connect on every start: settings.ini
// names the id and the password for it is saved. The engine is a real
// backend server module in this process, or a second real vlt with remote
// access on; the master is the test master.
class TestE2eRemoteControlClient : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void clientConnectsWithTheSavedPassword_data();
    void clientConnectsWithTheSavedPassword();
    void twoProgramsReachEachOther_data();
    void twoProgramsReachEachOther();
    void aMasterErrorThatSaysNothingStillFails();

private:
    // The user's vlt trusts the test authority and finds the test master.
    void pointAtMaster(E2eUser& user, quint16 port) const;
    // A master with those switches and engine "VLT-A" registered at it.
    bool startMasterAndEngine(RcTestMasterProcess& master, RcTestEngine& a, const QStringList& switches) const;

    QTemporaryDir m_dir;
    RcTestPki m_pki{m_dir.path()};
};

void TestE2eRemoteControlClient::initTestCase()
{
    QVERIFY2(QFileInfo(E2eUser::vltProgram()).isExecutable(), qPrintable(E2eUser::vltProgram()));
    QVERIFY(QSslSocket::supportsSsl());
    QVERIFY(m_pki.makeCa());
    QVERIFY(m_pki.issue("master", RcClientMasterName));
    QVERIFY(m_pki.issue("a", "VLT-A"));
    AppRcMasterServerAddress::setCaFile(m_pki.caCertPath());
    AppRcMasterServerAddress::setHost(QStringLiteral("127.0.0.1"));
}

void TestE2eRemoteControlClient::pointAtMaster(E2eUser& user, quint16 port) const
{
    QVERIFY(user.storeIniValue(QLatin1String(AppRcMasterServerAddress::CaFileKey), m_pki.caCertPath()));
    QVERIFY(user.storeIniValue(QLatin1String(AppRcMasterServerAddress::HostKey), QStringLiteral("127.0.0.1")));
    QVERIFY(user.storeIniValue(QLatin1String(AppRcMasterServerAddress::PortKey), QString::number(port)));
}

bool TestE2eRemoteControlClient::startMasterAndEngine(RcTestMasterProcess& master, RcTestEngine& a,
                                                      const QStringList& switches) const
{
    if (!master.start(m_pki, switches))
        return false;
    AppRcMasterServerAddress::setPort(quint16(master.port));
    return a.start(m_pki, "a") && a.registerAt(master.port);
}

void TestE2eRemoteControlClient::clientConnectsWithTheSavedPassword_data()
{
    QTest::addColumn<bool>("relayed");
    // The engine has not tested its reachability: B, reachable, is connected back to.
    QTest::newRow("reverse") << false;
    // The master finds no one reachable: the connection goes through its relay.
    QTest::newRow("relayed") << true;
}

void TestE2eRemoteControlClient::clientConnectsWithTheSavedPassword()
{
    QFETCH(bool, relayed);
    RcTestMasterProcess master;
    RcTestEngine a;
    QVERIFY(startMasterAndEngine(master, a, relayed ? QStringList{"--unreachable"} : QStringList{}));

    E2eDesktop desktop;
    QVERIFY2(desktop.isReady(), "Xvfb and the session bus start");
    E2eUser user(desktop);
    {
        // Saved as the program saves it: enciphered under the default key.
        QDir().mkpath(user.dataDir());
        AppDataAccessHelper data(QDir(user.dataDir()), QSharedPointer<PortablePathsMapper>::create(false));
        AppRcPasswordsSqlTable passwords(
            data.databaseManager(),
            QtStoredPasswordsCiphers::createCipher(nullptr, QtStoredPasswordsCiphers::remoteControlConnectionsCipherKey));
        QVERIFY(passwords.rememberPassword("VLT-A", RcTestEnginePassword));
    }
    QVERIFY(user.storeIniValue(QStringLiteral("forceConnectRemoteAppId"), QStringLiteral("VLT-A")));
    pointAtMaster(user, master.port);
    user.setEnv(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    QSignalSpy checks(a.check.data(), &QtPasswordCheck::result);
    auto vlt = user.start({});
    E2eAccessibility accessibility(desktop.busAddress());
    QVERIFY2(accessibility.isConnected(), "the session bus starts the accessibility bus");
    QStringList names;
    const auto shows = [&](const QString& name) {
        names = accessibility.namesOf(vlt->processId());
        return names.contains(name);
    };
    const auto logHas = [&](const QString& text) { return user.logLines().join(QLatin1Char('\n')).contains(text); };

    // B has no identity yet: the master issues one, then brokers the connection.
    const QVariantHash request =
        a.waitForMasterRequest(relayed ? QStringLiteral("requestProxyConnect") : QStringLiteral("requestReverseConnect"));
    QVERIFY2(!request.isEmpty(), qPrintable(user.logTail()));
    const QString clientName = request.value("clientName").toString();
    QVERIFY(QRegularExpression("^VLT-\\d{8}$").match(clientName).hasMatch());
    const quint16 port = quint16(request.value("port").toUInt());
    if (!relayed) {
        // Until the engine connects back, B's window says whom it waits for. (Through the
        // relay B is connected once the master's socket is: its handshake would time out.)
        QTRY_VERIFY2_WITH_TIMEOUT(shows(QStringLiteral("Connecting to remote VLT (VLT-A)...")),
                                  qPrintable(names.join(QLatin1String(" | "))), 30000);
    }
    if (relayed) {
        QVERIFY(a.connectBack(QStringLiteral("127.0.0.1"), port, RcClientMasterName));
        a.confirmRelay(clientName);
    } else {
        QVERIFY(a.connectBack(QStringLiteral("127.0.0.1"), port, clientName));
    }
    QVERIFY2(QTest::qWaitFor([&] { return logHas(QStringLiteral("[AppRcClientManager]: Done!")); }, RcClientStartMs),
             qPrintable(user.logTail()));
    const QString log = user.logLines().join(QLatin1Char('\n'));
    for (const char* line : {"[AppRemoteControlClientModule]: initialize(1) finished",
                             "[AppRcClientManager]: connecting to master server...",
                             "[AppRcClientManager]: connecting to server..."})
        QVERIFY2(log.contains(QLatin1String(line)), line);
    // The saved password opened the engine at the first check, unasked.
    QVERIFY2(QTest::qWaitFor([&] { return checks.count() > 0; }, 20000), qPrintable(user.logTail()));
    QCOMPARE(checks.count(), 1);
    QCOMPARE(checks.first().at(1).toBool(), true);

    // The window waits for the engine's data; kept for a look at the loading view.
    QTRY_VERIFY2_WITH_TIMEOUT(shows(QStringLiteral("Getting data from remote VLT (VLT-A)...")),
                              qPrintable(names.join(QLatin1String(" | "))), 30000);
    const QString artifacts = qEnvironmentVariable("VLT_E2E_ARTIFACTS", QDir::tempPath());
    QDir().mkpath(artifacts);
    desktop.screenshot(artifacts + QStringLiteral("/remote-control-client-") + QLatin1String(QTest::currentDataTag())
                       + QStringLiteral(".png"));

    // The engine goes before B's data was ever ready: B reports the end and stays.
    a.server->enable(false);
    QVERIFY2(QTest::qWaitFor(
                 [&] { return logHas(QStringLiteral("[AppRcClientManager]: connection to app server was terminated.")); },
                 20000),
             qPrintable(user.logTail()));
    QVERIFY(vlt->state() == QProcess::Running);
    QVERIFY(e2eTerminate(*vlt));
}

void TestE2eRemoteControlClient::twoProgramsReachEachOther_data()
{
    QTest::addColumn<QStringList>("masterSwitches");
    // How A was asked to connect back; empty when B connects to A.
    QTest::addColumn<QString>("connectBack");
    // A tested itself reachable: B goes straight to A's port.
    QTest::newRow("direct") << QStringList{} << QString();
    // The master reports A unreachable and B reachable: A connects back to B.
    QTest::newRow("reverse") << QStringList{QStringLiteral("--servers-unreachable")} << QStringLiteral("reverse");
    // Neither is reachable: both meet at the master's relay.
    QTest::newRow("relayed") << QStringList{QStringLiteral("--unreachable")} << QStringLiteral("proxy");
}

void TestE2eRemoteControlClient::twoProgramsReachEachOther()
{
    QFETCH(QStringList, masterSwitches);
    QFETCH(QString, connectBack);
    RcTestMasterProcess master;
    QVERIFY(master.start(m_pki, masterSwitches));
    WwwTestServer www;
    const QByteArray held = e2ePayload(256 << 10, 94);
    www.serveFile("/remote-held.bin", held);
    E2eDesktop desktop;
    QVERIFY2(desktop.isReady(), "Xvfb and the session bus start");
    const auto pointAtMaster = [&](E2eUser& user) { this->pointAtMaster(user, master.port); };

    // A: remote access on; its server walks its stages to the end.
    E2eUser userA(desktop);
    QVERIFY(userA.storeSettings({{QStringLiteral("EnableRemoteAccess"), QStringLiteral("1")}}));
    pointAtMaster(userA);
    auto vltA = userA.start({});
    QVERIFY2(QTest::qWaitFor([&] { return userA.logLines().contains(QStringLiteral("[AppRcServerManager]: Done!")); },
                             RcClientStartMs),
             qPrintable(userA.logTail(60)));
    // A holds a finished download, handed over from the command line.
    const QString url = QString::fromLatin1(www.url("/remote-held.bin"));
    const E2eUser::Run handOver = userA.run({QStringLiteral("-s"), url}, 60000);
    QVERIFY2(handOver.ended && handOver.exitCode == 0, handOver.err.constData());
    QVERIFY2(QTest::qWaitFor([&] { return userA.downloadOf(url).completed(); }, RcClientStartMs),
             qPrintable(userA.logTail(60)));
    QVERIFY(e2eFileHolds(userA.downloadsDir() + QStringLiteral("/remote-held.bin"), held));
    QString idA, passwordA;
    {
        AppDataAccessHelper data(QDir(userA.dataDir()), QSharedPointer<PortablePathsMapper>::create(false));
        const auto misc = QSharedPointer<AppMiscData>::create(
            QSharedPointer<QtAppMiscDataCachedSqlTable>::create(data.databaseManager()));
        idA = AppRcPeerIdentityKeeper(misc).id();
        passwordA = misc->remoteControlPassword();
    }
    QVERIFY2(QRegularExpression("^VLT-\\d{8}$").match(idA).hasMatch(), qPrintable(idA));
    QVERIFY2(QRegularExpression("^[0-9a-z]{8}$").match(passwordA).hasMatch(), qPrintable(passwordA));

    // B: the client of A's id, with A's password saved for it; read as a screen reader reads it.
    E2eUser userB(desktop);
    {
        QDir().mkpath(userB.dataDir());
        AppDataAccessHelper data(QDir(userB.dataDir()), QSharedPointer<PortablePathsMapper>::create(false));
        AppRcPasswordsSqlTable passwords(
            data.databaseManager(),
            QtStoredPasswordsCiphers::createCipher(nullptr, QtStoredPasswordsCiphers::remoteControlConnectionsCipherKey));
        QVERIFY(passwords.rememberPassword(idA, passwordA));
    }
    QVERIFY(userB.storeIniValue(QStringLiteral("forceConnectRemoteAppId"), idA));
    pointAtMaster(userB);
    userB.setEnv(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    auto vltB = userB.start({});
    QVERIFY2(QTest::qWaitFor([&] { return userB.logLines().contains(QStringLiteral("[AppRcClientManager]: Done!")); },
                             RcClientStartMs),
             qPrintable(userB.logTail(60)));
    QCOMPARE(userB.logLines().contains(QStringLiteral("[AppRcClientManager]: performing direct connection...")),
             connectBack.isEmpty());
    const QString askedLine = QStringLiteral("[AppRcMsLxIpcServersGeneral]: ") + connectBack
        + QStringLiteral(" connect requested by a client. ID: VLT-");
    const auto askedCount = [&] { return userA.logLines().filter(askedLine).size(); };
    // A's log is written behind B's: its lines may come a little later.
    const auto connectedBackToB = [&] {
        return userA.logLines().contains(QStringLiteral("[AppRcServerManager]: got new reverse connection."));
    };
    if (!connectBack.isEmpty()) {
        QVERIFY2(QTest::qWaitFor([&] { return askedCount() > 0; }, 20000), qPrintable(userA.logTail(60)));
        QVERIFY2(QTest::qWaitFor(connectedBackToB, 20000), qPrintable(userA.logTail(60)));
    }
    // The engine's data reached B: its list shows A's download.
    QVERIFY2(userB.waitUntilReady(1, RcClientStartMs), qPrintable(userB.logTail(60)));
    QCOMPARE(askedCount(), connectBack.isEmpty() ? 0 : 1);
    QCOMPARE(connectedBackToB(), !connectBack.isEmpty());
    E2eAccessibility accessibility(desktop.busAddress());
    QVERIFY2(accessibility.isConnected(), "the session bus starts the accessibility bus");
    QStringList names;
    QTRY_VERIFY2_WITH_TIMEOUT((names = accessibility.namesOf(vltB->processId())).contains(QStringLiteral("remote-held.bin")),
                              qPrintable(names.join(QLatin1String(" | "))), 60000);
    QVERIFY2(names.contains(QStringLiteral("Veltrane [Remote connection to %1]").arg(idA)),
             qPrintable(names.join(QLatin1String(" | "))));
    const QString artifacts = qEnvironmentVariable("VLT_E2E_ARTIFACTS", QDir::tempPath());
    QDir().mkpath(artifacts);
    desktop.screenshot(artifacts + QStringLiteral("/remote-control-two-programs-") + QLatin1String(QTest::currentDataTag())
                       + QStringLiteral(".png"));

    // A quits after B was ready: B reports the end and starts again as a client.
    QVERIFY(e2eTerminate(*vltA));
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     return userB.logLines().contains(
                                QStringLiteral("[AppRcClientManager]: connection to app server was terminated."))
                            && userB.logLines().count(
                                   QStringLiteral("[AppRemoteControlClientModule]: initialize(1) started"))
                                   >= 2;
                 },
                 RcClientStartMs),
             qPrintable(userB.logTail(60)));
    QVERIFY(e2eTerminate(*vltB));
}

// The master refuses the reverse connection with an "error" that holds
// nothing: the key alone is the failure, so the window does not wait for an
// engine that was never asked to connect back.
void TestE2eRemoteControlClient::aMasterErrorThatSaysNothingStillFails()
{
    RcTestMasterProcess master;
    RcTestEngine a;
    QVERIFY(startMasterAndEngine(master, a, {QStringLiteral("--empty-error"), QStringLiteral("requestReverseConnect")}));

    E2eDesktop desktop;
    QVERIFY2(desktop.isReady(), "Xvfb and the session bus start");
    E2eUser user(desktop);
    QVERIFY(user.storeIniValue(QStringLiteral("forceConnectRemoteAppId"), QStringLiteral("VLT-A")));
    pointAtMaster(user, master.port);
    auto vlt = user.start({});
    const QString failedLine = QStringLiteral("[AppRcClientManager]: stage ");
    const auto failures = [&] {
        return user.logLines().filter(failedLine).filter(QStringLiteral(" failed with error: "));
    };
    QVERIFY2(QTest::qWaitFor([&] { return !failures().isEmpty(); }, RcClientStartMs), qPrintable(user.logTail()));
    // The failure is the empty error's own, not a later time-out's.
    QVERIFY2(failures().first().contains(QStringLiteral("apprcmsmessage,1")), qPrintable(failures().join('\n')));
    const QStringList log = user.logLines();
    QVERIFY(log.filter(QStringLiteral("[AppRcClientManager]: connecting to server...")).size() >= 1);
    QVERIFY(log.filter(QStringLiteral("[AppRcClientManager]: Done!")).isEmpty());
    // The master never passed the request on.
    for (const QVariantHash& m : std::as_const(a.masterPart->received))
        QVERIFY(m.value("reason").toString() != QLatin1String("requestReverseConnect"));
    QVERIFY(vlt->state() == QProcess::Running);
    const QString artifacts = qEnvironmentVariable("VLT_E2E_ARTIFACTS", QDir::tempPath());
    QDir().mkpath(artifacts);
    desktop.screenshot(artifacts + QStringLiteral("/remote-control-client-empty-error.png"));
    QVERIFY(e2eTerminate(*vlt));
}

QTEST_MAIN(TestE2eRemoteControlClient)
#include "tst_e2eremotecontrolclient.moc"
