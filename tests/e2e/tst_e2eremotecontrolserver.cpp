/*
 * Starts vlt with remote access already enabled in its settings and follows the server from its
 * log to the preferences page and on to the database. The log must first show the stages in their
 * exact order and the final line. Then the test opens the preferences through the accessibility
 * tree and a real mouse click, and picks the id and password out of the names shown there. Last,
 * with vlt ended, it opens the same data folder itself and compares what is stored with what was
 * shown, so the steps depend on each other and cannot be reordered.
 */
#include "apprcmasterserveraddress.h"
#include <QtTest>

#include "appdataaccesshelper.h"
#include "appmiscdata.h"
#include "apprcpeeridentitykeeper.h"
#include "appstoredsecret.h"
#include "e2eaccessibility.h"
#include "e2edesktop.h"
#include "e2euser.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/db/qtappmiscdatacachedsqltable.h"
#include "qt/misc/portablepathsmapper.h"
#include "rctestmasterprocess.h"
#include "testrequiredtools.h"

#include <QSslSocket>

namespace {

// Three minutes, granted twice in a row: once until the program is ready and once more until the
// server manager reports its end.
constexpr int RcServerStartMs = 180000;
constexpr int RcServerUiMs = 20000;
const QString RcServerMasterName = QStringLiteral("Veltrane Remote Control Master Server");
// Joined with a message and compared with whole log lines, so nothing may stand before this prefix
// in a line.
const QString RcServerManagerLog = QStringLiteral("[AppRcServerManager]: ");

} // namespace

// A user turns remote access on: the real vlt against the test master on
// loopback starts its server stage by stage, keeps a ciphered password, and
// the preferences page shows the id, the password and the pairing code.
class TestE2eRemoteControlServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void serverStartsAndThePreferencesShowIt();

private:
    // Must stay above m_pki, whose initializer reads the path of this folder.
    QTemporaryDir m_dir;
    RcTestPki m_pki{m_dir.path()};
    RcTestMasterProcess m_master;
};

void TestE2eRemoteControlServer::initTestCase()
{
    QVERIFY2(QFileInfo(E2eUser::vltProgram()).isExecutable(), qPrintable(E2eUser::vltProgram()));
    TEST_REQUIRE(testMissingTools({QStringLiteral("xdotool")}));
    QVERIFY(QSslSocket::supportsSsl());
    QVERIFY(m_pki.makeCa());
    QVERIFY(m_pki.issue("master", RcServerMasterName));
    QVERIFY(m_master.start(m_pki));
}

void TestE2eRemoteControlServer::serverStartsAndThePreferencesShowIt()
{
    E2eDesktop desktop;
    QVERIFY2(desktop.isReady(), "Xvfb and the session bus start");
    E2eUser user(desktop);
    // All settings are stored before the start, so the server comes up with the program and no
    // switch has to be pressed in the window.
    QVERIFY(user.storeSettings({{QStringLiteral("EnableRemoteAccess"), QStringLiteral("1")}}));
    QVERIFY(user.storeIniValue(QStringLiteral("uiVersion"), QStringLiteral("1")));
    QVERIFY(user.storeIniValue(QLatin1String(AppRcMasterServerAddress::CaFileKey), m_pki.caCertPath()));
    QVERIFY(user.storeIniValue(QLatin1String(AppRcMasterServerAddress::HostKey), QStringLiteral("127.0.0.1")));
    QVERIFY(user.storeIniValue(QLatin1String(AppRcMasterServerAddress::PortKey), QString::number(m_master.port)));
    user.setEnv(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    auto vlt = user.start({});
    QVERIFY2(user.waitUntilReady(1, RcServerStartMs), qPrintable(user.logTail()));
    // A ready program may still be going through the server's stages, so their end is waited for
    // separately.
    const bool done = QTest::qWaitFor(
        [&] { return user.logLines().contains(RcServerManagerLog + QStringLiteral("Done!")); }, RcServerStartMs);
    QVERIFY2(done, qPrintable(user.logTail(80)));

    // Stages 1 to 7 in their order, without a failure; a new identity is
    // shown to the master on a second connection (2, 3 again) before its test.
    QStringList stages;
    for (const QString& line : user.logLines()) {
        // The prefix is escaped because its square brackets would otherwise form a character
        // class. A line ending in "stage 2" adds "2" to the list; text after the number makes the
        // line not match.
        const auto m = QRegularExpression(QRegularExpression::escape(RcServerManagerLog) + "stage (\\d+)$").match(line);
        if (m.hasMatch())
            stages << m.captured(1);
    }
    // The whole list is compared, so a skipped stage, a repeated one or one more reconnect fails
    // here.
    QCOMPARE(stages, QStringList({"1", "2", "3", "2", "3", "4", "5", "6", "7"}));
    QVERIFY(user.logLines().contains(RcServerManagerLog + QStringLiteral("reconnecting to master server with the new identity...")));
    QVERIFY(!user.logLines().join('\n').contains(QStringLiteral(" failed with error: ")));

    // The preferences, as a screen reader's user opens them.
    E2eAccessibility a11y(desktop.busAddress());
    QVERIFY(a11y.isConnected());
    const auto names = [&] { return a11y.namesOf(vlt->processId()); };
    // Tries again until the press succeeds or 20 seconds pass. The wait ends at the first success,
    // so the control is not pressed a second time.
    const auto press = [&](const QString& name, const QString& role) {
        return QTest::qWaitFor([&] { return a11y.press(vlt->processId(), name, role); }, RcServerUiMs);
    };
    bool opened = false;
    // An attempt can spend 20 seconds on the menu button, 20 on finding the item, 0.4 resting and
    // 10 on the page, so three take about two and a half minutes at worst.
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        // On a retry the menu may still be open; the button is pressed only when no Preferences
        // entry is there.
        if (!names().contains(QStringLiteral("Preferences")))
            QVERIFY2(press(QStringLiteral("Main menu"), QStringLiteral("push button")), qPrintable(names().join(" | ")));
        const bool listed = QTest::qWaitFor(
            [&] {
                return !a11y.extentsOf(vlt->processId(), QStringLiteral("Preferences"), QStringLiteral("menu item"))
                            .isEmpty();
            },
            RcServerUiMs);
        if (!listed)
            continue;
        // Where it rests once the menu has opened.
        QTest::qWait(400);
        desktop.click(a11y.extentsOf(vlt->processId(), QStringLiteral("Preferences"), QStringLiteral("menu item"))
                          .center());
        opened = QTest::qWaitFor([&] { return names().contains(QStringLiteral("Remote access")); }, RcServerUiMs / 2);
    }
    QVERIFY2(opened, qPrintable(names().join(QLatin1String(" | "))));
    QVERIFY(press(QStringLiteral("Remote access"), QStringLiteral("push button")));

    QString shownId, shownPassword;
    const bool shown = QTest::qWaitFor(
        [&] {
            // Cleared on each poll, so an id and a password read at different moments are never
            // combined.
            shownId.clear();
            shownPassword.clear();
            const QStringList all = names();
            for (const QString& n : all) {
                if (const auto m = QRegularExpression("^ID: (VLT-\\d{8})$").match(n); m.hasMatch())
                    shownId = m.captured(1);
                // The group may match nothing: a bare "Password: " gives an empty string, and the
                // wait goes on until there is a value.
                if (const auto m = QRegularExpression("^Password: (.*)$").match(n); m.hasMatch())
                    shownPassword = m.captured(1);
            }
            // Everything has to be present in one and the same list of names, with the status
            // already OK.
            return !shownId.isEmpty() && !shownPassword.isEmpty()
                && all.contains(QStringLiteral("QR code of the pairing link")) && all.contains(QStringLiteral("Status: OK"));
        },
        RcServerUiMs);
    QTest::qWait(300);
    const QString artifacts = qEnvironmentVariable("VLT_E2E_ARTIFACTS", QDir::tempPath());
    QDir().mkpath(artifacts);
    desktop.screenshot(artifacts + QStringLiteral("/remote-access-preferences.png"));
    QVERIFY2(shown, qPrintable(names().join(QLatin1String(" | "))));
    // Eight lower-case letters or digits, such as "a1b2c3d4"; a mask of dots or stars would not
    // match.
    QVERIFY2(QRegularExpression("^[0-9a-z]{8}$").match(shownPassword).hasMatch(), qPrintable(shownPassword));
    // vlt has to end before its data folder is opened below, so that the rows read are the final
    // ones.
    QVERIFY(e2eTerminate(*vlt));

    // What the data folder keeps: the password only in its ciphered form.
    AppDataAccessHelper data(QDir(user.dataDir()), QSharedPointer<PortablePathsMapper>::create(false));
    const auto table = QSharedPointer<QtAppMiscDataCachedSqlTable>::create(data.databaseManager());
    // Read straight from the table, which gives the row as it is stored. AppMiscData further down
    // returns the plain password from the same table.
    const QString row = table->read(QStringLiteral("remoteControlPassword")).toString();
    QVERIFY2(AppStoredSecret::isProtected(row) && !row.contains(shownPassword), qPrintable(row));
    const auto misc = QSharedPointer<AppMiscData>::create(table);
    // Shows that the ciphered row can be turned back into the displayed password by a process
    // other than the one that wrote it.
    QCOMPARE(misc->remoteControlPassword(), shownPassword);
    QCOMPARE(AppRcPeerIdentityKeeper(misc).id(), shownId);
}

QTEST_MAIN(TestE2eRemoteControlServer)
#include "tst_e2eremotecontrolserver.moc"
