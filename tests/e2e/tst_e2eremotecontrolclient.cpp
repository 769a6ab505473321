#include <QtTest>

#include "appdataaccesshelper.h"
#include "apprcpasswordssqltable.h"
#include "e2edesktop.h"
#include "e2euser.h"
#include "qt/db/blowfishcipher.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/db/qtstoredpasswordsciphers.h"
#include "qt/misc/portablepathsmapper.h"
#include "rctestengine.h"
#include "rctestmasterprocess.h"

#include <QSslSocket>

namespace {

constexpr int RcClientStartMs = 120000;

} // namespace

// The real vlt started as the remote-control client of engine "VLT-A", as a
// user starts it after choosing to connect on every start: settings.ini
// names the id and the password for it is saved. The engine is a real
// backend server module in this process; the master is the test master.
class TestE2eRemoteControlClient : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void clientConnectsInReverseWithTheSavedPassword();

private:
    QTemporaryDir m_dir;
    RcTestPki m_pki{m_dir.path()};
    RcTestMasterProcess m_master;
};

void TestE2eRemoteControlClient::initTestCase()
{
    QVERIFY2(QFileInfo(E2eUser::vltProgram()).isExecutable(), qPrintable(E2eUser::vltProgram()));
    QVERIFY(QSslSocket::supportsSsl());
    QVERIFY(m_pki.makeCa());
    QVERIFY(m_pki.issue("master", RcClientMasterName));
    QVERIFY(m_pki.issue("a", "VLT-A"));
    QVERIFY(m_master.start(m_pki));
    qputenv("VLT_RC_CA_FILE", m_pki.caCertPath().toUtf8());
    qputenv("VLT_RC_MASTER_HOST", "127.0.0.1");
    qputenv("VLT_RC_MASTER_PORT", QByteArray::number(m_master.port));
}

void TestE2eRemoteControlClient::clientConnectsInReverseWithTheSavedPassword()
{
    RcTestEngine a;
    QVERIFY(a.start(m_pki, "a"));
    QVERIFY(a.registerAt(m_master.port));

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
    user.setEnv(QStringLiteral("VLT_RC_CA_FILE"), m_pki.caCertPath());
    user.setEnv(QStringLiteral("VLT_RC_MASTER_HOST"), QStringLiteral("127.0.0.1"));
    user.setEnv(QStringLiteral("VLT_RC_MASTER_PORT"), QString::number(m_master.port));
    QSignalSpy checks(a.check.data(), &QtPasswordCheck::result);
    auto vlt = user.start({});
    const auto logHas = [&](const QString& text) { return user.logLines().join(QLatin1Char('\n')).contains(text); };

    // B has no identity yet: the master issues one, then asks A to connect back.
    const QVariantHash request = a.waitForMasterRequest(QStringLiteral("requestReverseConnect"));
    QVERIFY2(!request.isEmpty(), qPrintable(user.logTail()));
    const QString clientName = request.value("clientName").toString();
    QVERIFY(QRegularExpression("^VLT-\\d{8}$").match(clientName).hasMatch());
    QVERIFY(a.connectBack(QStringLiteral("127.0.0.1"), quint16(request.value("port").toUInt()), clientName));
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

    // The engine goes before B's data was ever ready: B reports the end and stays.
    a.server->enable(false);
    QVERIFY2(QTest::qWaitFor(
                 [&] { return logHas(QStringLiteral("[AppRcClientManager]: connection to app server was terminated.")); },
                 20000),
             qPrintable(user.logTail()));
    QVERIFY(vlt->state() == QProcess::Running);
    QVERIFY(e2eTerminate(*vlt));
}

QTEST_MAIN(TestE2eRemoteControlClient)
#include "tst_e2eremotecontrolclient.moc"
