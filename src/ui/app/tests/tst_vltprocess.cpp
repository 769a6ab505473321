/*
 * Starts the real vlt as a separate process and judges it from outside, by its log, exit code,
 * standard streams, windows and database. A typical case waits for the ready line, acts on the
 * running program with a signal or a second start, ends it, and then reads the log again, where
 * the order of lines proves the order in which modules started and stopped. Other cases make the
 * start fail or answer the command line without a display. Each case has its own VltUser, and the
 * log of one user goes on over several starts, so waits are given the total number of lines, not
 * the number in one run.
 */
#include "vltprocessfixture.h"
#include "testrequiredtools.h"

namespace {

// The all-in-one chain, in the order the log shows the modules added: the
// engine's servers and its telemetry after the window's modules.
const QStringList AllInOneOrder = {
    "AppSingleInstanceManagerModule", "AppCore", "AppAnalytics", "NetworkCore", "AppIntegration",
    "RemoteControlCore", "DownloadsModules", "(telemetry)", "IncomingDownloads", "AppCore2", "Banners", "Plugins",
    "DmCore", "UiBackend", "UiFrontend", "Updates", "UiCore",
    "UiFrontendIncomingDownloads", "UpdatesImitation", "UiCore2", "RemoteFrontendServer", "CppQml", "Qml", "MiscUi",
    "RemoteBackendServerCore", "RemoteControlServer", "AppBackendTelemetryModule", "SystemNotifications",
    "Notifications", "(started telemetry)"};

} // namespace

// A slot whose name ends in _data fills the table for the test of the same name, which then runs
// once per row with a new VltUser.
class TestVltProcess : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void startsLogsAndStopsOnSigterm();
    void secondStarts();
    void killedOwnerNeverBlocksTheNextStart();
    void commandLineWithoutADisplay_data();
    void commandLineWithoutADisplay();
    void brokenMainQmlFileFailsTheStart_data();
    void brokenMainQmlFileFailsTheStart();
    void failureDialogEndsOnSigterm_data();
    void failureDialogEndsOnSigterm();
    void remoteMainQmlFileLoadsTheBuiltInPage();
};

// QTest runs this first and skips the tests when it fails, so a missing program gives one clear
// message instead of a row of timeouts.
void TestVltProcess::initTestCase()
{
    QVERIFY2(QFileInfo(VltUser::program()).isExecutable(), qPrintable(VltUser::program()));
}

// Checks one full life of the program: the log is read once while it runs, for the start, and
// again after SIGTERM, for the stop.
void TestVltProcess::startsLogsAndStopsOnSigterm()
{
    VltUser user;
    // No session bus: no tray and no notification service to be had.
    user.setEnv(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + user.path(QStringLiteral("no-bus")));
    auto vlt = user.start({QStringLiteral("--hidden")});
    QVERIFY(user.waitForLogLine(ReadyLine, 1, 60000));
    const QStringList lines = user.logLines();
    QVERIFY(lines.first().startsWith(QLatin1String("Veltrane, version: ")));
    // Each missing service is said once, and the run goes on without it: no
    // notifications, not even as balloons of a tray nobody sees.
    for (const char* absent : {"[AppSystemTrayIconManager]: the desktop shows no tray; the icon waits for one",
                               "[QtAppSystemNotificationsModule]: no notification service; notifications are off"})
        QVERIFY2(lines.filter(QLatin1String(absent)).size() == 1, absent);
    QVERIFY(lines.filter(QLatin1String("no download notifications")).isEmpty());
    QVERIFY(lines.contains(QStringLiteral("App mode: all-in-one")));
    QVERIFY(lines.contains(QStringLiteral("Command line arguments: ") + VltUser::program() + QStringLiteral(" --hidden")));
    QStringList added;
    for (const QString& line : lines)
        if (line.startsWith(QLatin1String("[AppModule]: added module ")))
            added.append(line.mid(int(qstrlen("[AppModule]: added module "))));
    // The whole list is compared, so a module that is added, missing or moved fails here; a
    // deliberate change of the chain needs the same change in AllInOneOrder.
    QCOMPARE(added, AllInOneOrder);
    QVERIFY(indexOfContaining(lines, QStringLiteral("[DmCoreModule]: initializeSelfAfter(1) finished")) >= 0);

    int exitCode = -2;
    QVERIFY(terminate(*vlt, exitCode));
    QCOMPARE(exitCode, 0);
    // The earlier copy of the log ends before the signal, so the stop's lines need a new read.
    const QStringList all = user.logLines();
    QCOMPARE(all.last(), QStringLiteral("Finished"));
    QVERIFY(all.contains(QStringLiteral("[AppFullShutDownManager]: shutdown: SIGTERM")));
    // The chain stops backwards: the QML module before the engine, the engine
    // before the core, the single-instance module last.
    const int qml = indexOfContaining(all, QStringLiteral("[AppQmlModule]: initialize(0) finished"));
    const int engine = indexOfContaining(all, QStringLiteral("[DmCoreModule]: initializeSelfAfter(0) finished"));
    const int core = indexOfContaining(all, QStringLiteral("[AppCore]: initialize(0) finished"));
    const int single = indexOfContaining(all, QStringLiteral("[AppSingleInstanceManagerModule]: initializeSelfAfter(0) finished"));
    const int root = all.indexOf(StoppedLine);
    // A line that was not found has index -1. The check of qml against 0 catches the first, and
    // the rising order catches the others: a missing engine line would make qml < engine false.
    QVERIFY(qml > 0 && qml < engine && engine < core && core < single && single < root);
}

// One running instance receives four further starts in turn: autorun, a download, a bare start and
// a remote-control link. After a restart its database must hold just the one download.
void TestVltProcess::secondStarts()
{
    QByteArray payload;
    // The bytes vary with their position, so a lost or misplaced block shows in the comparison:
    // index 1 gives 7919 >> 3 = 989, stored as 221, and index 2 gives 1979, stored as 187. The
    // product passes 2147483647 near the end, so it is computed unsigned; it still fits 32 bits.
    for (int i = 0; i < 300000; ++i)
        payload.append(char((quint32(i) * 7919u) >> 3));
    VltUser user;
    // A loopback server in a process of its own, with the online check's answer and the file.
    const QString www = user.path(QStringLiteral("www"));
    QVERIFY(LoopbackWww::addOnlineCheckAnswer(www));
    QFile served(www + QStringLiteral("/f.bin"));
    QVERIFY(served.open(QIODevice::WriteOnly) && served.write(payload) == payload.size());
    // Closing writes out the buffered rest, so the server has all 300000 bytes to send.
    served.close();
    LoopbackWww http(www);
    QVERIFY2(!http.base().isEmpty(), "the loopback server listens");
    const QString base = http.base();
    // The address has to be set before the first start, so that vlt's online check gets its answer
    // from the loopback server.
    user.setServicesBaseUrl(base);
    auto first = user.start({QStringLiteral("--hidden")});
    QVERIFY(user.waitForLogLine(ReadyLine, 1, 60000));

    // An autorun start while the first runs: nothing to hand over, so it ends at once.
    int exitCode = -2;
    QElapsedTimer timer;
    timer.start();
    // The 20 seconds here only stop a hanging run; the stricter limit is the 8 seconds checked
    // below.
    QVERIFY(user.run({QStringLiteral("--hidden")}, 20000, exitCode));
    QCOMPARE(exitCode, 0);
    QVERIFY2(timer.elapsed() < 8000, "a start with nothing to send does not wait for a connection");

    // A download on the command line goes to the running instance, which fetches it.
    const QString url = base + QStringLiteral("f.bin");
    QByteArray err;
    QVERIFY(user.run({QStringLiteral("-s"), url}, 40000, exitCode, &err));
    QVERIFY2(exitCode == 0, err.constData());
    const QString downloaded = user.path(QStringLiteral("Downloads/f.bin"));
    QElapsedTimer wait;
    wait.start();
    // A missing or partly written file simply compares unequal, so this can be asked again and
    // again while the download goes on.
    auto fileIsComplete = [&] {
        QFile file(downloaded);
        return file.open(QIODevice::ReadOnly) && file.readAll() == payload;
    };
    // The second start ends before the file is complete, so its exit code alone says nothing about
    // the content. The check after the loop turns a timeout into a failure.
    while (!fileIsComplete() && wait.elapsed() < 30000)
        QTest::qWait(100);
    QVERIFY2(fileIsComplete(), "f.bin arrives byte-identical");

    // A bare second start asks the running one for its main window.
    QVERIFY(user.run({}, 40000, exitCode));
    QCOMPARE(exitCode, 0);
    QVERIFY(user.waitForLogLine(QStringLiteral("[AppModule]: another start asks for the main window"), 1, 10000));

    // A remote-control link from a second start reaches the running one; its
    // password is in no line that either of them logged.
    const QString link = QStringLiteral("vlt://remote_control?id=peer-7&password=s3cretPw");
    QVERIFY(user.run({link}, 40000, exitCode));
    QCOMPARE(exitCode, 0);
    QElapsedTimer called;
    called.start();
    while (indexOfContaining(user.logLines(), QStringLiteral("is a call of the program")) < 0 && called.elapsed() < 10000)
        QTest::qWait(100);
    // One copy of the log serves the next checks, so they all judge the same lines.
    const QStringList linkLines = user.logLines();
    QVERIFY(indexOfContaining(linkLines, QStringLiteral("is a call of the program")) >= 0);
    // The logged command line stops before the question mark, so neither the id nor the password
    // of the link is in it.
    QVERIFY(linkLines.contains(QStringLiteral("Command line arguments: ") + VltUser::program() +
                               QStringLiteral(" vlt://remote_control")));
    // Here -1 is the wanted result: no line of the copy holds the password.
    QCOMPARE(indexOfContaining(linkLines, QStringLiteral("s3cretPw")), -1);
    // ...and App.commands, which offers to connect to that id.
    QVERIFY(user.waitForLogLineContaining(
        QStringLiteral("[CppQmlCommands]: a link asks to connect to the remote application peer-7"), 20000));

    QVERIFY(terminate(*first, exitCode));
    // The end of the log is printed before the comparison fails the test, since the log goes with
    // the user's folder. With fewer than 60 lines the start would be negative, so it is held at 0:
    // 40 lines give max(0, -20).
    if (exitCode != 0) {
        const QStringList lines = user.logLines();
        qWarning("%s", qPrintable(lines.mid(std::max<qsizetype>(0, lines.size() - 60)).join('\n')));
    }
    QCOMPARE(exitCode, 0);

    // After a restart the record is there, finished.
    // The second starts logged the root module's end of start too.
    const int readyBefore = user.countLines(ReadyLine);
    auto again = user.start({QStringLiteral("--hidden")});
    // The log already holds the lines of the earlier starts, so only one more than the count taken
    // before proves that this start is ready.
    QVERIFY(user.waitForLogLine(ReadyLine, readyBefore + 1, 60000));
    QVERIFY(terminate(*again, exitCode));
    QCOMPARE(exitCode, 0);
    const QList<QVariantList> rows = user.downloadsRows(QStringLiteral("url, finishedTime"));
    // A single row also shows that the bare start and the link added no download of their own.
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value(0).toString(), url);
    QVERIFY(rows.first().value(1).toLongLong() > 0);
}

// kill() gives the first instance no chance to clean up, so whatever marks it as the owner is left
// as it was. The next start must still take over and end normally.
void TestVltProcess::killedOwnerNeverBlocksTheNextStart()
{
    VltUser user;
    auto first = user.start({QStringLiteral("--hidden")});
    QVERIFY(user.waitForLogLine(ReadyLine, 1, 60000));
    first->kill();
    QVERIFY(first->waitForFinished(10000));

    auto next = user.start({QStringLiteral("--hidden")});
    // The killed run's ready line is still in the log, so the new one is the second.
    QVERIFY2(user.waitForLogLine(ReadyLine, 2, 60000), "the next start owns the state and runs its chain");
    int exitCode = -2;
    QVERIFY(terminate(*next, exitCode));
    QCOMPARE(exitCode, 0);
}

// The message is looked for in the one stream that onStandardError names; the other stream must
// stay empty.
void TestVltProcess::commandLineWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("onStandardError");
    QTest::newRow("help") << QStringList{"--help"} << 0 << QByteArray("--hidden") << false;
    QTest::newRow("version") << QStringList{"--version"} << 0 << QByteArray("Veltrane ") << false;
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << QByteArray("Unknown option") << true;
    QTest::newRow("not a URL") << QStringList{"-u", "no url"} << 2 << QByteArray("no url") << true;
    // Qt's own options are Qt's, even when no Qt application reads them.
    QTest::newRow("Qt's options, then version")
        << QStringList{"-platform", "xcb", "-style", "Fusion", "-reverse", "--version"} << 0 << QByteArray("Veltrane ")
        << false;
}

void TestVltProcess::commandLineWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, message);
    QFETCH(bool, onStandardError);
    VltUser user;
    // With all three gone, a run that tried to open a window would find no display and fail, so a
    // correct answer shows that none was needed.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        user.unsetEnv(QLatin1String(name));
    int code = -2;
    QByteArray err;
    QByteArray out;
    QVERIFY(user.run(arguments, 20000, code, &err, &out));
    QVERIFY2(code == exitCode, (err + out).constData());
    // The two references name the streams by their role, so the same checks serve rows that write
    // to standard output and rows that write errors.
    const QByteArray& written = onStandardError ? err : out;
    const QByteArray& other = onStandardError ? out : err;
    QVERIFY2(written.contains(message), (err + out).constData());
    QVERIFY2(other.isEmpty(), other.constData());
    // The version must be the whole output: "Veltrane 1.2" and a newline match, while a trailing
    // dot or a second line does not. Rows that pass Qt's options as well are held to the same
    // form.
    if (arguments.contains(QStringLiteral("--version")))
        QVERIFY2(QRegularExpression(QStringLiteral("^Veltrane \\d+(\\.\\d+)*\\n$")).match(QString::fromLatin1(out)).hasMatch(),
                 out.constData());
    // A usage error shows the usage too.
    if (exitCode == 2)
        QVERIFY2(err.contains("Usage: ") && err.contains("--hidden"), err.constData());
    // Neither a database nor a log may exist afterwards: these command lines are answered before
    // the program touches the user's data.
    QVERIFY(!QFile::exists(user.dataDir() + QStringLiteral("/db.sqlite")));
    QVERIFY2(user.logLines().isEmpty(), "no logger was started");
}

void TestVltProcess::brokenMainQmlFileFailsTheStart_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown type") << QByteArray("import QtQuick\nNoSuchType { }\n")
                                  << QStringLiteral("broken.qml:2:1: NoSuchType is not a type");
    QTest::newRow("missing file") << QByteArray() << QStringLiteral("broken.qml: No such file or directory");
}

// Checks both sides of a failed start: what the user reads on standard error, and how the modules
// that had already started are stopped again.
void TestVltProcess::brokenMainQmlFileFailsTheStart()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    VltUser user;
    const QString broken = user.path(QStringLiteral("broken.qml"));
    if (!content.isEmpty()) {
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    int exitCode = -2;
    QByteArray err;
    // The file is passed as a file: URL.
    QVERIFY(user.run({QStringLiteral("--hidden"), QStringLiteral("--qurl=") + QUrl::fromLocalFile(broken).toString()},
                     60000, exitCode, &err));
    QCOMPARE(exitCode, 1);
    // The QML error on a line of its own, after the failure's own words.
    const QStringList errLines = QString::fromLocal8Bit(err).split(QLatin1Char('\n'));
    const int failed = int(errLines.indexOf(QStringLiteral("Veltrane has failed to initialize. Please reinstall.")));
    QVERIFY2(failed >= 0, err.constData());
    // The search begins at the failure's line, and the result must be greater than it, so the QML
    // error cannot be part of that same line. The next check wants the line to end with the error,
    // with nothing added after it.
    QVERIFY2(indexOfContaining(errLines, error, failed) > failed, err.constData());
    QVERIFY(errLines.at(indexOfContaining(errLines, error, failed)).endsWith(error));
    const QStringList lines = user.logLines();
    const int failure = indexOfContaining(lines, QStringLiteral("[AppQmlModule]: QML load failure. "));
    QVERIFY(failure >= 0);
    QVERIFY2(lines.at(failure).contains(QLatin1String("broken.qml")), qPrintable(lines.at(failure)));
    // The chain stops from the failed module back; nothing after it started.
    QVERIFY(indexOfContaining(lines, QStringLiteral("added module MiscUi")) < 0);
    // Both searches begin at the failure, so only stops that follow it count. The QML module
    // started after CppQml and therefore has to stop before it.
    const int qmlStop = indexOfContaining(lines, QStringLiteral("[AppQmlModule]: initialize(0) finished"), failure);
    const int cppQmlStop = indexOfContaining(lines, QStringLiteral("[CppQmlModule]: initialize(0) finished"), failure);
    QVERIFY(qmlStop > failure && cppQmlStop > qmlStop);
    QCOMPARE(lines.last(), QStringLiteral("Finished"));
    QString why;
    // The helper fills the reason, which becomes the message if the check fails.
    QVERIFY2(user.databaseClosedInOrder(&why), qPrintable(why));
}

// On a display a failed start waits in a dialog for the user; a signal ends
// it, and the process, with the failure's code.
void TestVltProcess::failureDialogEndsOnSigterm_data()
{
    // The log line in shownAfter tells the test when to begin looking for the window; the text in
    // said must be on standard error at the end.
    QTest::addColumn<bool>("brokenQml"); // else a damaged database
    QTest::addColumn<QString>("shownAfter");
    QTest::addColumn<QByteArray>("said");
    QTest::newRow("the main QML file") << true << QStringLiteral("[App]: Veltrane has failed to initialize.")
                                       << QByteArray("NoSuchType is not a type");
    QTest::newRow("the database's erase question")
        << false << QStringLiteral("[CommonAppCoreHelper]: ERROR: failed to load app database")
        << QByteArray("Veltrane has failed to load its database.");
}

void TestVltProcess::failureDialogEndsOnSigterm()
{
    QFETCH(bool, brokenQml);
    QFETCH(QString, shownAfter);
    QFETCH(QByteArray, said);
    // Declared before the user and the process, so it is destroyed after them and the display
    // outlives the program that draws on it.
    VltXvfb x;
    TEST_REQUIRE(testMissingTools({QStringLiteral("xdotool")}));
    TEST_REQUIRE(testMissing(x.display().isEmpty(), "Xvfb did not start"));
    VltUser user;
    user.setEnv(QStringLiteral("DISPLAY"), x.display());
    // Both variables could lead Qt away from the X display set above, to another platform or to
    // the desktop of whoever runs the test.
    user.unsetEnv(QStringLiteral("QT_QPA_PLATFORM"));
    user.unsetEnv(QStringLiteral("WAYLAND_DISPLAY"));
    QStringList arguments{QStringLiteral("--hidden")};
    if (brokenQml) {
        const QString broken = user.path(QStringLiteral("broken.qml"));
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("import QtQuick\nNoSuchType { }\n");
        arguments.append(QStringLiteral("--qurl=") + QUrl::fromLocalFile(broken).toString());
    } else {
        QVERIFY(QDir().mkpath(user.dataDir()));
        QFile db(user.dataDir() + QStringLiteral("/db.sqlite"));
        QVERIFY(db.open(QIODevice::WriteOnly));
        // A SQLite file begins with a fixed text header. These 65536 equal bytes have none, so the
        // file cannot be read as a database. It is closed at the end of the block, before vlt
        // starts.
        db.write(QByteArray(65536, '\x5a'));
    }
    auto vlt = user.start(arguments);
    QVERIFY2(user.waitForLogLineContaining(shownAfter, 60000), qPrintable(shownAfter));
    QElapsedTimer shown;
    shown.start();
    // The log line may come before the window is on the screen, so the window is polled for.
    while (x.windowsNamed(QStringLiteral("Veltrane")).isEmpty() && shown.elapsed() < 10000)
        QTest::qWait(100);
    QVERIFY2(!x.windowsNamed(QStringLiteral("Veltrane")).isEmpty(), "the dialog shows");
    // The pause gives a dialog that closes by itself time to do so; the process must still be
    // waiting for the user.
    QTest::qWait(300);
    QCOMPARE(vlt->state(), QProcess::Running);
    signalChild(*vlt, SIGTERM);
    QVERIFY2(vlt->waitForFinished(10000), "SIGTERM ends the dialog");
    // A normal exit means that vlt handled the signal and left on its own. Code 1 keeps the failed
    // start visible to whoever started it.
    QCOMPARE(vlt->exitStatus(), QProcess::NormalExit);
    QCOMPARE(vlt->exitCode(), 1);
    QVERIFY(user.standardError(*vlt).contains(said));
    QCOMPARE(user.logLines().last(), QStringLiteral("Finished"));
}

// An http address for the main page must not be loaded. The start still becomes ready, and the log
// has to say that the built-in page was used instead.
void TestVltProcess::remoteMainQmlFileLoadsTheBuiltInPage()
{
    VltUser user;
    auto vlt = user.start({QStringLiteral("--hidden"), QStringLiteral("--qurl=http://127.0.0.1:9/main.qml")});
    QVERIFY(user.waitForLogLine(ReadyLine, 1, 60000));
    QVERIFY(indexOfContaining(user.logLines(), QStringLiteral("replaced by the built-in page")) >= 0);
    int exitCode = -2;
    QVERIFY(terminate(*vlt, exitCode));
    QCOMPARE(exitCode, 0);
}

QTEST_MAIN(TestVltProcess)
#include "tst_vltprocess.moc"
