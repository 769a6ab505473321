// The self-test as a tester starts it from the main menu of a test version:
// vlt starts again in self-test mode, downloads the self-test file from a
// loopback server through its engine and shows the verdict.
#include <QStandardPaths>
#include <QtTest>

#include "e2eaccessibility.h"
#include "e2edesktop.h"
#include "e2euser.h"
#include "wwwtestserver.h"
#include "testrequiredtools.h"

#include <memory>

namespace {

constexpr int SelfTestStartMs = 120000;
constexpr int SelfTestUiMs = 20000;
constexpr int SelfTestRunMs = 120000;

// Empty when the fixture is not found or cannot be opened; initTestCase stops the run in that
// case.
QByteArray selfTestFile()
{
    QFile file(QFINDTESTDATA("../../src/ui/updates/selftest/tests/fixtures/vltinst-lite-lngs.exe"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each test runs a user and a vlt of its own through runSelfTestFromTheMenu, while the desktop and
// the file server are shared. A test that changes the served file therefore has to put it back.
class TestE2eSelfTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void succeedsOnTheLoopbackFile();
    void failsWithoutFfmpeg();
    void abortAndExitStopsTheRunningDownload();

private:
    // One user's vlt from its first start to the verdict of the self-test it asks for.
    void runSelfTestFromTheMenu(const QString& path, const QString& verdict, const QStringList& lines,
                                const QString& shotName, const QString& button = QStringLiteral("Exit"));

    std::unique_ptr<E2eDesktop> m_desktop;
    // Lives in the test's own thread and answers from its event loop, so waits during a download
    // have to keep that loop running, as QTest::qWaitFor does.
    WwwTestServer m_files;
    QString m_artifacts;
};

void TestE2eSelfTest::initTestCase()
{
    QVERIFY2(QFileInfo(E2eUser::vltProgram()).isExecutable(), qPrintable(E2eUser::vltProgram()));
    TEST_REQUIRE(testMissingTools({QStringLiteral("xdotool")}));
    const QByteArray file = selfTestFile();
    QVERIFY(!file.isEmpty());
    m_files.serveFile("/selftest/vltinst-lite-lngs.exe", file);
    // Screenshots and logs go to the folder the variable names, or to the temporary folder when it
    // is not set.
    m_artifacts = qEnvironmentVariable("VLT_E2E_ARTIFACTS", QDir::tempPath());
    QDir().mkpath(m_artifacts);
    m_desktop = std::make_unique<E2eDesktop>();
    QVERIFY2(m_desktop->isReady(), "Xvfb and the session bus start");
}

// Starts vlt, asks for the self-test from the menu, waits for the verdict and the given lines,
// then leaves by the named button and checks the log. A failing check returns from here only, so
// the calling test still runs the lines after its call.
void TestE2eSelfTest::runSelfTestFromTheMenu(const QString& path, const QString& verdict, const QStringList& lines,
                                             const QString& shotName, const QString& button)
{
    E2eUser user(*m_desktop);
    // The settings are stored before vlt starts, so that they are in place for its first start as
    // well as for the restart in self-test mode.
    QVERIFY(user.storeIniValue(QStringLiteral("testVersion"), QStringLiteral("true")));
    QVERIFY(user.storeIniValue(QStringLiteral("uiVersion"), QStringLiteral("1")));
    // Makes Qt publish its accessibility tree without a screen reader present; the names,
    // positions and presses below all depend on that tree.
    user.setEnv(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    QVERIFY(user.storeIniValue(QStringLiteral("selfTestFileServerUrl"), QString::fromLatin1(m_files.url("/"))));
    // A null path keeps the PATH as it is; any other value replaces it completely.
    if (!path.isNull())
        user.setEnv(QStringLiteral("PATH"), path);
    // Started without the --hidden argument, since the test works through the window's menu.
    auto vlt = user.start({});
    QVERIFY2(user.waitUntilReady(1, SelfTestStartMs), qPrintable(user.logTail()));
    E2eAccessibility a11y(m_desktop->busAddress());
    QVERIFY(a11y.isConnected());
    // Reads the tree anew at each call, so a wait that uses it sees the window change.
    const auto names = [&] { return a11y.namesOf(vlt->processId()); };

    bool asked = false;
    // Opening the menu and clicking in it can miss, so it is tried up to three times. The menu
    // button is pressed only when the item is not already showing.
    for (int attempt = 0; attempt < 3 && !asked; ++attempt) {
        if (!names().contains(QStringLiteral("Self test")))
            QTest::qWaitFor([&] { return a11y.press(vlt->processId(), "Main menu", "push button"); }, SelfTestUiMs);
        // Empty when the item is not on screen; the click is then skipped and the next attempt
        // opens the menu again.
        const QRect item = a11y.extentsOf(vlt->processId(), QStringLiteral("Self test"), QStringLiteral("menu item"));
        if (!item.isEmpty())
            m_desktop->click(item.center());
        // The first ready line came from the normal start, so a second one shows that vlt has
        // started again.
        asked = QTest::qWaitFor([&] { return user.waitUntilReady(2, 1000); }, SelfTestUiMs);
    }
    QVERIFY2(asked, qPrintable(names().join(" | ") + "\n" + user.logTail()));
    // The same process, started again in its self-test mode.
    QVERIFY2(QTest::qWaitFor([&] { return names().contains("Veltrane [Self Test Mode]"); }, SelfTestUiMs),
             qPrintable(names().join(" | ")));
    QVERIFY2(QTest::qWaitFor([&] { return names().contains(verdict); }, SelfTestRunMs),
             qPrintable(names().join(" | ") + "\n" + user.logTail()));
    // The accessible name can be there before the window has painted it, so the screenshot waits a
    // moment.
    QTest::qWait(500);
    m_desktop->screenshot(m_artifacts + "/" + shotName + ".png");
    const QStringList shown = names();
    QVERIFY(shown.contains("App Self Test"));
    QVERIFY(shown.contains(button));
    // A line may appear later than the verdict, so each one gets its own wait.
    for (const QString& line : lines)
        QVERIFY2(QTest::qWaitFor([&] { return names().contains(line); }, SelfTestUiMs),
                 qPrintable(line + "\n" + names().join(" | ")));
    // The mouse, as the user leaves.
    const QRect exit = a11y.extentsOf(vlt->processId(), button, QStringLiteral("push button"));
    // Without this check a missing button would send the click to a meaningless point.
    QVERIFY(!exit.isEmpty());
    QVERIFY(m_desktop->click(exit.center()));
    // The result is kept and checked only further down, so that a vlt that hangs is still ended
    // and its log still saved.
    const bool ended = QTest::qWaitFor([&] { return vlt->state() == QProcess::NotRunning; }, 30000);
    if (!ended)
        e2eTerminate(*vlt);
    // The whole log beside the screenshots, for a failure's reader.
    const QStringList log = user.logLines();
    QFile dump(m_artifacts + "/" + shotName + ".log");
    if (dump.open(QIODevice::WriteOnly))
        dump.write(log.join('\n').toUtf8());
    QVERIFY2(ended, qPrintable(user.logTail()));
    // The module's stop waited for the test to end.
    const auto at = [&log](const QString& text) {
        // Index of the first log line that holds the text, or -1; comparing two indexes gives the
        // order of the events.
        for (int i = 0; i < log.size(); ++i)
            if (log.at(i).contains(text))
                return i;
        return -1;
    };
    QVERIFY2(at("[AppSelfTestModule]: initialize(0) finished") >= 0, qPrintable(user.logTail()));
    // Leaving by another button interrupts a running test, so the log must show the stop being
    // asked for before the module finishes. With "Exit" no such line is required.
    if (button != QLatin1String("Exit"))
        QVERIFY(at("[AppSelfTestModule]: stopping test...") >= 0
                && at("[AppSelfTestModule]: stopping test...") < at("[AppSelfTestModule]: initialize(0) finished"));
}

void TestE2eSelfTest::succeedsOnTheLoopbackFile()
{
    runSelfTestFromTheMenu(QString(), "SUCCEEDED",
                           {"[HTTP Download Test] [Download Test] Downloaded.", "[HTTP Download Test] Done."},
                           "selftest-succeeded");
    // The server must have been asked for something, so the success did not come without the
    // loopback server.
    QCOMPARE(m_files.requests().isEmpty(), false);
}

void TestE2eSelfTest::failsWithoutFfmpeg()
{
    // An empty folder as the whole PATH leaves no FFmpeg to be found through it. It has to exist
    // until the run has ended, and only the started vlt gets this PATH.
    QTemporaryDir emptyBin;
    runSelfTestFromTheMenu(emptyBin.path(), "FAILED", {"[Generic Test] FFmpeg was not found."},
                           "selftest-failed-no-ffmpeg");
}

void TestE2eSelfTest::abortAndExitStopsTheRunningDownload()
{
    // A file that takes minutes at this rate: the user leaves while it downloads.
    m_files.serveFile("/selftest/vltinst-lite-lngs.exe", QByteArray(20 * 1024 * 1024, 'v'), 2048);
    // The awaited verdict is the one shown while the download still runs, and the button to leave
    // by is then "Abort and Exit".
    runSelfTestFromTheMenu(QString(), "IN PROGRESS", {"[HTTP Download Test] [Download Test] Succeeded. Downloading..."},
                           "selftest-in-progress", QStringLiteral("Abort and Exit"));
    // Puts the real file back for any test that follows; this runs even when a check inside the
    // call above failed.
    m_files.serveFile("/selftest/vltinst-lite-lngs.exe", selfTestFile());
}

QTEST_MAIN(TestE2eSelfTest)
#include "tst_e2eselftest.moc"
