// A user asks the real vlt for updates from its main menu: the loopback update
// service offers a newer version and its changes show; "Update" downloads the
// signed installer, runs it without an admin service and vlt starts again; the
// preferences' switch for automatic checks is reported to the same service.
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QtTest>

#include "e2eaccessibility.h"
#include "e2edesktop.h"
#include "e2euser.h"
#include "testcodesigning.h"
#include "wwwtestserver.h"
#include "testrequiredtools.h"

#include <algorithm>
#include <csignal>
#include <memory>

namespace {

// Both limits are upper bounds: the waits poll and return once their condition holds, so a long
// limit costs time only when a test fails. The longer one covers starting vlt, installing and
// relaunching, the shorter one a reaction of the window or the service.
constexpr int UpdateCheckStartMs = 120000;
constexpr int UiMs = 20000;
// One value goes into the service's reply, the signed installer's version record and the "What's
// new in" text the tests look for, so the three agree.
constexpr char OfferedVersion[] = "6.9.0.1";

// The dialog's rich text is one name with its markup.
bool anyContains(const QStringList& names, const QString& text)
{
    // QStringList::contains would need a whole element to equal the text; this finds it inside an
    // element as well.
    return std::any_of(names.begin(), names.end(), [&](const QString& n) { return n.contains(text); });
}

// Gives -1 when the database does not open or the query fails, and 0 for an empty table, so a
// caller's "> 0" refuses both. The table name goes into the SQL as a quoted identifier because a
// placeholder cannot stand for one.
qint64 rowsOf(const QString& databasePath, const QString& table)
{
    const QString name = QStringLiteral("e2eupdatecheck-") + table;
    qint64 count = -1;
    {
        // The inner block destroys the query and the connection handle before removeDatabase,
        // which otherwise warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(databasePath);
        // Opened read-only, a missing file is an error; SQLite's default mode would create an
        // empty database there.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table)) && q.next())
                count = q.value(0).toLongLong();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return count;
}

} // namespace

// QVERIFY for startAndAsk: the log's tail and what the window shows go with a failure.
#define QVERIFY_RETURN(statement)                                                                                    \
    do {                                                                                                               \
        if (!(statement)) {                                                                                            \
            qWarning().noquote() << user.logTail() << "\n" << (vlt ? a11y.namesOf(vlt->processId()).join(" | ") : ""); \
            QTest::qVerify(false, #statement, "", __FILE__, __LINE__);                                                 \
            return nullptr;                                                                                            \
        }                                                                                                              \
    } while (false)

// Drives vlt through its accessibility tree and real mouse clicks, and judges the result by what a
// loopback service recorded, the log and the database. Qt Test runs initTestCase first and then
// the slots as declared; they share the desktop, the signing keys and m_service, while each makes
// its own E2eUser. Since m_service is shared, usersCheckShowsTheNewVersion, which expects exactly
// one user's check there, has to stay ahead of the other test that asks through it. The test with
// a held check uses a service of its own.
class TestE2eUpdateCheck : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void usersCheckShowsTheNewVersion();
    void updateInstallsAndRelaunches();
    void uncheckingAutomaticChecksIsReported();
    void quittingDuringACheckTheServiceHoldsEndsAtOnce();

private:
    // Shorthand for the shared service; the static overload also serves the test that has its own.
    QList<QByteArray> checksOf(const QByteArray& initiator) const { return checksOf(m_service, initiator); }
    static QList<QByteArray> checksOf(const WwwTestServer& service, const QByteArray& initiator);
    // The user asks for updates from the main menu until `service` sees the check.
    bool askFromTheMenu(const QProcess& vlt, const E2eAccessibility& a11y, const WwwTestServer& service) const;
    // vlt started for the user, who asks for updates from the main menu until
    // the new version's changes show; null when that fails.
    std::unique_ptr<QProcess> startAndAsk(E2eUser& user, E2eAccessibility& a11y);
    // The mouse on what the accessibility tree names, once it rests there.
    bool clickOn(const QProcess& vlt, const E2eAccessibility& a11y, const QString& name, const QString& role) const;

    // Null until the end of initTestCase, so the program and tool checks come before any display
    // is started.
    std::unique_ptr<E2eDesktop> m_desktop;
    WwwTestServer m_service;
    TestCodeSigning m_keys;
    QString m_artifacts;
};

// A failure here makes Qt Test skip all the test slots, so they use the desktop and the keys
// without checking them again.
void TestE2eUpdateCheck::initTestCase()
{
    QVERIFY2(QFileInfo(E2eUser::vltProgram()).isExecutable(), qPrintable(E2eUser::vltProgram()));
    TEST_REQUIRE(testMissingTools({QStringLiteral("xdotool")}));
    // The two-argument arg() fills both markers in one pass, so a percent sign in the address is
    // not taken for a marker. In the raw string \r\n stays as JSON escapes, which become a line
    // break only when the reply is parsed. The "/S" is what the installer must later receive as
    // its argument.
    const QByteArray reply = QStringLiteral(R"({"version":"%1","downloadURL":"%2","installParameters":"/S",)"
                                            R"("changelogPlain":"Faster downloads\r\nFewer crashes"})")
                                 .arg(QLatin1String(OfferedVersion), QString::fromLatin1(m_service.url("/files/vlt-setup.bin")))
                                 .toUtf8();
    // The reply is captured by value because the handler is called long after this function has
    // returned. Every check gets the same answer, whatever its query says.
    m_service.route("/vlt6/checkupdate/", [reply](const WwwTestServer::Request&) {
        WwwTestServer::Response r;
        r.headers = {{"Content-Type", "application/json"}};
        r.body = reply;
        return r;
    });
    // The authority is made first, as the signer is issued under it. The names "ca" and "maker"
    // are how the install test refers to them later.
    m_keys.makeCa(QStringLiteral("ca"), QStringLiteral("Test Root"));
    m_keys.makeSigner(QStringLiteral("maker"), QStringLiteral("Veltrane"), QStringLiteral("ca"));
    m_artifacts = qEnvironmentVariable("VLT_E2E_ARTIFACTS", QDir::tempPath());
    QDir().mkpath(m_artifacts);
    m_desktop = std::make_unique<E2eDesktop>();
    QVERIFY2(m_desktop->isReady(), "Xvfb and the session bus start");
}

QList<QByteArray> TestE2eUpdateCheck::checksOf(const WwwTestServer& service, const QByteArray& initiator)
{
    QList<QByteArray> paths;
    // The ampersands on both sides make the match exact: "2" is found in
    // "&initiator=2&initiatorId=0&", but would not be found in "&initiator=20&" or through
    // "&initiatorId=2&". A check with initiator as its last parameter would not be counted.
    for (const WwwTestServer::Request& r : service.requests())
        if (r.path.startsWith("/vlt6/checkupdate/?") && r.path.contains("&initiator=" + initiator + "&"))
            paths << r.path;
    return paths;
}

// A failed step records the failure and returns null, which does not stop the calling test: the
// caller has to verify the pointer itself. The settings, environment and service address are put
// in place before start, so vlt has them from its first moment.
std::unique_ptr<QProcess> TestE2eUpdateCheck::startAndAsk(E2eUser& user, E2eAccessibility& a11y)
{
    // Declared before the first QVERIFY_RETURN because that macro uses the local names user, a11y
    // and vlt, and reads the window's names only when vlt is not null.
    std::unique_ptr<QProcess> vlt;
    QVERIFY_RETURN(user.storeIniValue(QStringLiteral("uiVersion"), QStringLiteral("1")));
    user.setEnv(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    // Plain HTTP: the address carries the scheme.
    user.setServicesBaseUrl(QString::fromLatin1(m_service.url("/")));
    vlt = user.start({});
    QVERIFY_RETURN(user.waitUntilReady(1, UpdateCheckStartMs));
    QVERIFY_RETURN(a11y.isConnected());
    const auto names = [&] { return a11y.namesOf(vlt->processId()); };
    QVERIFY_RETURN(askFromTheMenu(*vlt, a11y, m_service));
    // A user's check whose answer has changes shows them at once.
    const QString whatsNew = QStringLiteral("What's new in %1").arg(QLatin1String(OfferedVersion));
    QVERIFY_RETURN(QTest::qWaitFor(
        [&] {
            const QStringList n = names();
            return n.contains(QStringLiteral("New version is available")) && anyContains(n, whatsNew);
        },
        UiMs));
    return vlt;
}

void TestE2eUpdateCheck::usersCheckShowsTheNewVersion()
{
    E2eUser user(*m_desktop);
    E2eAccessibility a11y(m_desktop->busAddress());
    auto vlt = startAndAsk(user, a11y);
    // The pause lets the window finish drawing. The screenshot comes before the null check, so a
    // failed start leaves a picture too.
    QTest::qWait(500);
    m_desktop->screenshot(m_artifacts + "/updatecheck-new-version.png");
    QVERIFY(vlt);
    QVERIFY(a11y.namesOf(vlt->processId()).contains(QStringLiteral("Update")));

    // The user's check: the instance's query first, then who asked.
    const QList<QByteArray> checks = checksOf("2");
    // Exactly one: a single request from the menu must not lead to a second check.
    QCOMPARE(checks.size(), 1);
    QVERIFY2(checks.at(0).startsWith("/vlt6/checkupdate/?uuid="), checks.at(0).constData());
    QVERIFY2(checks.at(0).contains("&initiator=2&initiatorId=0&"), checks.at(0).constData());

    // vlt is ended before its database is read, so the rows counted are those it leaves behind.
    QVERIFY2(e2eTerminate(*vlt), qPrintable(user.logTail()));
    const QString db = user.dataDir() + QStringLiteral("/db.sqlite");
    QVERIFY2(rowsOf(db, QStringLiteral("Updates")) > 0, qPrintable(user.logTail()));
    QVERIFY2(rowsOf(db, QStringLiteral("UpdatesManagers")) > 0, qPrintable(user.logTail()));
}

void TestE2eUpdateCheck::updateInstallsAndRelaunches()
{
    E2eUser user(*m_desktop);
    const QString trust = user.path(QStringLiteral("trust.pem"));
    // The trust file and the setting that names it are written before startAndAsk launches vlt;
    // the file holds the test root that issued the installer's signer.
    QVERIFY(m_keys.writeTrustFile(trust, {QStringLiteral("ca")}));
    QVERIFY(user.storeIniValue(QStringLiteral("updatesTrustFile"), trust));
    // The installer logs its arguments, one a line, and renames the log
    // once whole: the shell makes a redirection's file before it writes.
    const QString args = user.path(QStringLiteral("installer.args"));
    // arg() replaces every %1, so the partial and the final name come from the same path, while
    // printf's %s is left alone.
    const QString script = QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.part'\n"
                                          "mv '%1.part' '%1'\nexit 0\n")
                               .arg(args);
    // Served at the path the check's reply gives as downloadURL, with the offered version in the
    // signed record.
    m_service.serveFile("/files/vlt-setup.bin",
                        m_keys.sign(script.toUtf8(),
                                    TestCodeSigning::versionRecord(QLatin1String(OfferedVersion),
                                                                   QLatin1String(OfferedVersion)),
                                    QStringLiteral("maker")));
    E2eAccessibility a11y(m_desktop->busAddress());
    // The whole log beside the screenshots, for a failure's reader.
    const auto dumpLog = qScopeGuard([&] {
        // Runs on every way out, including a failed QVERIFY, which returns early. Locals go in
        // reverse order: vlt, declared later, is gone by then, while user is still there to give
        // its log.
        QFile dump(m_artifacts + QStringLiteral("/updatecheck-install.log"));
        if (dump.open(QIODevice::WriteOnly))
            dump.write(user.logLines().join('\n').toUtf8());
    });
    auto vlt = startAndAsk(user, a11y);
    QVERIFY(vlt);
    QVERIFY(clickOn(*vlt, a11y, QStringLiteral("Update"), QStringLiteral("push button")));

    // Downloaded, its signature checked and run without an admin service.
    const bool installed = QTest::qWaitFor([&] { return QFile::exists(args); }, UpdateCheckStartMs);
    // Evidence is gathered before the QVERIFY2 below, which would leave the function. The requests
    // show whether the installer was ever fetched.
    if (!installed) {
        m_desktop->screenshot(m_artifacts + "/updatecheck-not-installed.png");
        for (const WwwTestServer::Request& r : m_service.requests())
            qWarning() << r.path.left(120);
    }
    QVERIFY2(installed, qPrintable(user.logTail()));
    QFile argsFile(args);
    QVERIFY(argsFile.open(QIODevice::ReadOnly));
    // The log "/S\n" splits into "/S" and an empty part, which is skipped; any further argument
    // would fail the comparison.
    QCOMPARE(QString::fromUtf8(argsFile.readAll()).split('\n', Qt::SkipEmptyParts), QStringList{"/S"});
    // Then vlt starts again: by itself, or by "Relaunch" where quitting asks first.
    const QString relaunch = QStringLiteral("Relaunch");
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     // The panel's hidden elements are named too: its status tells.
                     return user.waitUntilReady(2, 100)
                         || anyContains(a11y.namesOf(vlt->processId()), QStringLiteral(" to update"));
                 },
                 UpdateCheckStartMs),
             qPrintable(user.logTail()));
    // Asked again, because the wait above ends on either outcome: a second start needs no click, a
    // status text does.
    if (!user.waitUntilReady(2, 100)) {
        m_desktop->screenshot(m_artifacts + "/updatecheck-installed.png");
        QVERIFY(clickOn(*vlt, a11y, relaunch, QStringLiteral("push button")));
    }
    const bool relaunched = user.waitUntilReady(2, UpdateCheckStartMs);
    m_desktop->screenshot(m_artifacts + "/updatecheck-relaunched.png");
    QVERIFY2(relaunched, qPrintable(user.logTail()));
    // Ended through the user, since vlt holds only the process this test started, not necessarily
    // the relaunched one.
    QVERIFY(user.terminateVlts());
    const QString db = user.dataDir() + QStringLiteral("/db.sqlite");
    QVERIFY2(rowsOf(db, QStringLiteral("Updates")) > 0, qPrintable(user.logTail()));
    QVERIFY2(rowsOf(db, QStringLiteral("UpdatesManagers")) > 0, qPrintable(user.logTail()));
}

// Success means the service recorded a new check, not that a click was made. A lost click is
// retried, up to three times.
bool TestE2eUpdateCheck::askFromTheMenu(const QProcess& vlt, const E2eAccessibility& a11y,
                                        const WwwTestServer& service) const
{
    // Counted from a baseline, as a shared service may already hold checks from an earlier test.
    const qsizetype before = checksOf(service, "2").size();
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The main menu is pressed only while the item is not named, so a retry does not press it
        // again over an open menu.
        if (!a11y.namesOf(vlt.processId()).contains(QStringLiteral("Check for updates...")))
            (void)QTest::qWaitFor([&] { return a11y.press(vlt.processId(), "Main menu", "push button"); }, UiMs);
        const QRect item =
            a11y.extentsOf(vlt.processId(), QStringLiteral("Check for updates..."), QStringLiteral("menu item"));
        // An item without extents is not clicked; the wait below then runs out and the next
        // attempt begins.
        if (!item.isEmpty())
            m_desktop->click(item.center());
        if (QTest::qWaitFor([&] { return checksOf(service, "2").size() > before; }, UiMs))
            return true;
    }
    return false;
}

bool TestE2eUpdateCheck::clickOn(const QProcess& vlt, const E2eAccessibility& a11y, const QString& name,
                                 const QString& role) const
{
    QRect extents;
    const bool found = QTest::qWaitFor(
        [&] {
            // Two equal, non-empty readings 200 ms apart count as being at rest. An item read at y
            // 300 and then 280 is still moving and is refused; 280 and 280 pass, and the click
            // goes to that last reading.
            const QRect before = a11y.extentsOfShowing(vlt.processId(), name, role);
            QTest::qWait(200);
            extents = a11y.extentsOfShowing(vlt.processId(), name, role);
            return !extents.isEmpty() && extents == before;
        },
        UiMs);
    return found && m_desktop->click(extents.center());
}

void TestE2eUpdateCheck::uncheckingAutomaticChecksIsReported()
{
    E2eUser user(*m_desktop);
    QVERIFY(user.storeIniValue(QStringLiteral("uiVersion"), QStringLiteral("1")));
    user.setEnv(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    user.setServicesBaseUrl(QString::fromLatin1(m_service.url("/")));
    auto vlt = user.start({});
    QVERIFY2(user.waitUntilReady(1, UpdateCheckStartMs), qPrintable(user.logTail()));
    E2eAccessibility a11y(m_desktop->busAddress());
    QVERIFY(a11y.isConnected());
    const auto names = [&] { return a11y.namesOf(vlt->processId()); };
    const QString box = QStringLiteral("Check for updates automatically");

    bool opened = false;
    // The result of clickOn is ignored here, because the check box's name appearing decides
    // whether the preferences opened.
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        if (!names().contains(QStringLiteral("Preferences")))
            (void)QTest::qWaitFor([&] { return a11y.press(vlt->processId(), "Main menu", "push button"); }, UiMs);
        clickOn(*vlt, a11y, QStringLiteral("Preferences"), QStringLiteral("menu item"));
        opened = QTest::qWaitFor([&] { return names().contains(box); }, UiMs);
    }
    QVERIFY2(opened, qPrintable(names().join(" | ") + "\n" + user.logTail()));
    (void)QTest::qWaitFor(
        [&] { return a11y.press(vlt->processId(), QStringLiteral("Update"), QStringLiteral("push button")); }, UiMs);
    QTest::qWait(400);
    // The press on "Update" before this is not verified; a box that does not come to rest on show
    // fails here instead.
    QVERIFY(clickOn(*vlt, a11y, box, QStringLiteral("check box")));

    // Base64 may contain +, / and =, which have meanings in a query, hence the percent encoding.
    // These 27 bytes give 36 characters without padding. The 0 is the value after unticking.
    const QByteArray event = "&telemetryCategory=settings&telemetryEvent=change&telemetryDescription64="
                           + QUrl::toPercentEncoding(QByteArray("CheckUpdatesAutomatically=0").toBase64());
    const auto reported = [&] {
        for (const WwwTestServer::Request& r : m_service.requests())
            if (r.path.startsWith("/vlt6/checkupdate/?uuid=") && r.path.contains(event))
                return true;
        return false;
    };
    const bool sent = QTest::qWaitFor(reported, UiMs);
    m_desktop->screenshot(m_artifacts + "/updatecheck-unticked.png");
    // All recorded paths are collected for the failure message, to show what was sent instead.
    QStringList paths;
    for (const WwwTestServer::Request& r : m_service.requests())
        paths << QString::fromLatin1(r.path);
    QVERIFY2(sent, qPrintable(paths.join('\n') + "\n" + user.logTail()));
    QVERIFY2(e2eTerminate(*vlt), qPrintable(user.logTail()));
}

// The user quits while the update service holds the check open, never
// answering: vlt stops the check and ends, instead of waiting for the answer
// (its download gives up on silence after 60 s).
void TestE2eUpdateCheck::quittingDuringACheckTheServiceHoldsEndsAtOnce()
{
    // Declared before user and vlt, so it is destroyed after them and still holds the connection
    // while vlt quits.
    WwwTestServer held;
    held.route("/vlt6/checkupdate/", [](const WwwTestServer::Request&) {
        WwwTestServer::Response r;
        // The headers promise 1000 bytes and the body has one, so the client keeps waiting for the
        // other 999.
        r.headers = {{"Content-Type", "application/json"}, {"Content-Length", "1000"}};
        r.body = "{";
        r.holdOpen = true;
        return r;
    });
    E2eUser user(*m_desktop);
    QVERIFY(user.storeIniValue(QStringLiteral("uiVersion"), QStringLiteral("1")));
    user.setEnv(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    user.setServicesBaseUrl(QString::fromLatin1(held.url("/")));
    auto vlt = user.start({});
    QVERIFY2(user.waitUntilReady(1, UpdateCheckStartMs), qPrintable(user.logTail()));
    E2eAccessibility a11y(m_desktop->busAddress());
    QVERIFY(a11y.isConnected());
    QVERIFY2(askFromTheMenu(*vlt, a11y, held), qPrintable(user.logTail()));
    // Makes sure the check is still pending when the signal is sent; otherwise the test would only
    // show an ordinary quit.
    QVERIFY(held.activeConnections() > 0);

    QCOMPARE(::kill(pid_t(vlt->processId()), SIGTERM), 0);
    // Before scaling, 30 s is half the download's 60 s of silence, so a vlt that sat out that
    // timeout would fail here.
    const bool ended = QTest::qWaitFor([&] { return vlt->state() == QProcess::NotRunning; }, e2eScaledMs(30000));
    QVERIFY2(ended, qPrintable(user.logTail()));
    // A process killed by an unhandled SIGTERM is reported as CrashExit, so this requires vlt to
    // have shut down by itself.
    QCOMPARE(vlt->exitStatus(), QProcess::NormalExit);
    const QStringList lines = user.logLines();
    QVERIFY2(lines.filter(QStringLiteral("[AppUpdatesModule]: initialize(0) finished")).size() == 1,
             qPrintable(user.logTail()));
    // The held check was the only one: nothing asked again on the way out.
    QCOMPARE(checksOf(held, "2").size(), 1);
}

QTEST_MAIN(TestE2eUpdateCheck)
#include "tst_e2eupdatecheck.moc"
