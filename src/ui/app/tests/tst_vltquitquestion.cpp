// A quit asked for by the user interface while a download that cannot resume
// runs: the question goes to the QML shell through App; a no keeps vlt
// running, a yes ends it in order.
#include "fakelogin1manager.h"
#include "vltprocessfixture.h"

class TestVltQuitQuestion : public QObject
{
    Q_OBJECT
private slots:
    void aNoKeepsVltRunningAndAYesEndsIt();
};

void TestVltQuitQuestion::aNoKeepsVltRunningAndAYesEndsIt()
{
    // The guard's hold on a shutdown reaches this login1 (on the test's private
    // bus): the sign that vlt knows its download cannot resume.
    FakeLogin1Manager login1;
    QVERIFY(login1.service.isRegistered());
    VltUser user;
    user.setEnv(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
    QFile shell(user.path(QStringLiteral("quitshell.qml")));
    QVERIFY(shell.open(QIODevice::WriteOnly) && shell.write(QuitShellQml) > 0);
    shell.close();
    TrickleWww www(user.path(QStringLiteral("trickle.py")));
    QVERIFY2(!www.base().isEmpty(), "the trickle server listens");
    const QString base = www.base();
    user.setServicesBaseUrl(base);

    const QString qurl = QStringLiteral("--qurl=") + QUrl::fromLocalFile(shell.fileName()).toString();
    auto vlt = user.start({QStringLiteral("--hidden"), qurl});
    QVERIFY(user.waitForLogLine(ReadyLine, 1, 60000));
    int exitCode = -2;
    QVERIFY(user.run({QStringLiteral("-s"), base + QStringLiteral("slow.bin")}, 40000, exitCode));
    QCOMPARE(exitCode, 0);
    // Built (too large to be a torrent), running, and known to have no resume support.
    const QString built = QStringLiteral("[AbstractFinalDownloadBuilder #1]: finished");
    QTRY_VERIFY_WITH_TIMEOUT(indexOfContaining(user.logLines(), built) >= 0, 20000);
    const auto holdsShutdown = [&login1] {
        const QList<TestDBusService::Call> calls = login1.inhibits();
        return std::any_of(calls.cbegin(), calls.cend(), [](const TestDBusService::Call& call) {
            return call.arguments.value(0).toString() == QLatin1String("shutdown");
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(holdsShutdown(), 20000);
    // Past making its file, the download is transferring: the guard stays on.
    QTRY_VERIFY_WITH_TIMEOUT(user.downloadHasData(QStringLiteral("slow.bin")), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(user.guardHoldsOffShutdown(), 20000);

    // The shell's console lines go to vlt's standard error.
    QByteArray shellOutput;
    const auto shellSaid = [&](const QByteArray& text) {
        shellOutput = user.standardError(*vlt);
        return shellOutput.contains(text);
    };

    // A bare start activates the running one; the shell asks to quit, is
    // asked back with the running download, and declines.
    QVERIFY(user.run({}, 40000, exitCode));
    QCOMPARE(exitCode, 0);
    const bool asked = QTest::qWaitFor([&] { return shellSaid("shell: asked 1: "); }, 10000);
    if (!asked)
        user.warnLog(shellOutput);
    QVERIFY(asked);
    QVERIFY(shellSaid("Downloads with no resume support (1)."));
    QTest::qWait(500);
    QCOMPARE(vlt->state(), QProcess::Running);
    QCOMPARE(indexOfContaining(user.logLines(), QStringLiteral("[AppFullShutDownManager]: shutdown:")), -1);

    // Asked again, it accepts: vlt stops in order.
    QVERIFY(user.run({}, 40000, exitCode));
    QCOMPARE(exitCode, 0);
    QTRY_VERIFY_WITH_TIMEOUT(vlt->state() == QProcess::NotRunning, 30000);
    QCOMPARE(vlt->exitStatus(), QProcess::NormalExit);
    QCOMPARE(vlt->exitCode(), 0);
    QVERIFY(shellSaid("shell: asked 2: "));
    const QStringList lines = user.logLines();
    QVERIFY(indexOfContaining(lines, QStringLiteral("[AppFullShutDownManager]: shutdown: CppQml")) >= 0);
    QCOMPARE(lines.last(), QStringLiteral("Finished"));
}

QTEST_MAIN(TestVltQuitQuestion)
#include "tst_vltquitquestion.moc"
