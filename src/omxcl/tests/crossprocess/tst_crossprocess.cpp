#include <QtTest>
#include <QProcess>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include "../process/testscripts.h"
#include "data/qt/systemwide/omxlinuxnamedmutex.h"
#include "data/qt/systemwide/qtappsystemwidestate.h"
#include "data/qt/systemwide/qtappsystemwidestateowner.h"
#include "qt/misc/faultsender/faultsenderhandler.h"
#include "qt/misc/qtruntimefolder.h"
#include "testlogcapture.h"
#include "testrequiredtools.h"

namespace {

QString crossProcessHelper()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/crossprocesshelper");
}

// Permission bits of the path itself: lstat does not follow a symbolic link, so a link in place of
// the file would show. -1 means that the path can't be examined and equals no real mode.
int fileMode(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Runs the helper's crash with a reporter that writes to out; false when it hangs.
bool runCrash(QProcess& crashing, const QString& kind, const QString& folder, const QString& reporter,
              int startReporter, const QString& out, const QString& userAgent = QString())
{
    // Starts from this process's environment, so the XDG_RUNTIME_DIR set in initTestCase() reaches
    // the helper too.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("OUT", out);
    // Left unset, the helper falls back to its own "Veltrane/6.0".
    if (!userAgent.isEmpty())
        env.insert("USER_AGENT", userAgent);
    crashing.setProcessEnvironment(env);
    crashing.start(crossProcessHelper(), {"crash", kind, folder, reporter, QString::number(startReporter)});
    return crashing.waitForFinished(20000);
}

// The other process holding a state: started, then steered by lines.
class StateHolder
{
public:
    // Returns after the helper has printed "ready", which comes after its setState(), so an
    // owner's state is in place by then. A helper that can't open the state prints "failed ..."
    // instead and makes this false.
    bool start(const QString& name, int state)
    {
        m_process.setProgram(crossProcessHelper());
        m_process.setArguments({QStringLiteral("own"), name, QString::number(state)});
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return false;
        const QByteArray first = readLine();
        m_owner = first == "owner 1";
        return (first == "owner 1" || first == "owner 0") && readLine() == "ready";
    }
    bool isOwner() const { return m_owner; }
    // The helper prints "ok" after its own setState() call, so the caller can read the new state
    // at once. It prints it whatever that call returned; check isOwner() first.
    bool setState(int state)
    {
        m_process.write(QByteArray("state ") + QByteArray::number(state) + '\n');
        return readLine() == "ok";
    }
    bool exit()
    {
        m_process.write("exit\n");
        return m_process.waitForFinished(5000) && m_process.exitCode() == 0;
    }
    // Ends the helper with SIGKILL, so none of its destructors or exit code run, unlike exit().
    bool kill()
    {
        m_process.kill();
        return m_process.waitForFinished(5000);
    }
    // A failed QVERIFY leaves the test function early; the helper must not live on and hold its
    // state.
    ~StateHolder()
    {
        if (m_process.state() != QProcess::NotRunning)
            kill();
    }

private:
    // One line without its newline. Output can arrive in pieces, so it waits until a full line is
    // there. Each wait may last 5 seconds; a timeout or the helper's end gives an empty array,
    // which matches no expected reply.
    QByteArray readLine()
    {
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(5000))
                return QByteArray();
        return m_process.readLine().trimmed();
    }

    QProcess m_process;
    bool m_owner = false;
};

} // namespace

class TstCrossProcess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void crashStartsReporter_data();
    void crashStartsReporter();
    void crashWithoutReporterDiesBySignal();
    void handlerFaultingInItselfEndsTheProcess();
    void crashWithReporterMissingSaysSo_data();
    void crashWithReporterMissingSaysSo();
    void missingReporterLoggedOnce();
    void dumpsFolderOfAnotherUserRefused();

    void firstOpenerOwnsState();
    void takeOver_data();
    void takeOver();
    void killedOwnerNeverBlocks();
    void damagedStateFileRebuilt();
    void namedMutexSeesOtherProcess();

private:
    // Process id plus counter, as in "tst-4711-1", so neither another run nor an earlier row
    // shares the state.
    QString uniqueName() { return QStringLiteral("tst-%1-%2").arg(::getpid()).arg(++m_names); }

    QTemporaryDir m_runtime;
    QTemporaryDir m_work;
    int m_names = 0;
};

void TstCrossProcess::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    // Owner-only access, as the XDG rules demand of a runtime folder.
    QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // our own runtime folder: shared by the helper, gone with the test
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    QVERIFY(QFileInfo::exists(crossProcessHelper()));
}

void TstCrossProcess::crashStartsReporter_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("function"); // empty: not in the helper
    QTest::addColumn<QString>("userAgent");
    QTest::addColumn<QString>("passedUserAgent");

    // Of these 5000 letters the reporter is expected to get the first 1023.
    const QString longAgent(5000, QLatin1Char('a'));
    QTest::newRow("null write") << "null" << SIGSEGV << "crashByNullWrite" << QString() << "Veltrane/6.0";
    // The stack is used up when this signal comes, so the handler can't run on the stack that
    // overflowed.
    QTest::newRow("deep recursion") << "recursion" << SIGSEGV << "recurseDeeply" << QString() << "Veltrane/6.0";
    // a value longer than its buffer is cut, never written past it
    QTest::newRow("abort, long user agent") << "abort" << SIGABRT << QString() << longAgent << longAgent.left(1023);
}

void TstCrossProcess::crashStartsReporter()
{
    QFETCH(QString, kind);
    QFETCH(int, signal);
    QFETCH(QString, function);
    QFETCH(QString, userAgent);
    QFETCH(QString, passedUserAgent);
#if defined(__SANITIZE_THREAD__)
    // The reporter's child shares the crashed process's memory and runs on a
    // stack the thread sanitizer does not know.
    QSKIP("a thread sanitizer build cannot start the reporter from a crash");
#endif

    QTemporaryDir dir(m_work.filePath("crashXXXXXX"));
    const QString out = dir.filePath("argv.txt");
    // Writes one argument per line to a temporary name and then renames it. The file named in OUT
    // therefore appears complete, and the wait below can't catch it half written.
    const QString reporter =
        writeScript(dir.path(), "faultsender", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$OUT.tmp\"\n"
                                               "mv \"$OUT.tmp\" \"$OUT\"");
    QProcess crashing;
    QVERIFY(runCrash(crashing, kind, dir.path(), reporter, 1, out, userAgent));
    // With a reporter started, the crashed process ends by a plain exit with code 1 and not by its
    // signal.
    QCOMPARE(crashing.exitStatus(), QProcess::NormalExit);
    QCOMPARE(crashing.exitCode(), 1);

    // The reporter is a process of its own and may finish after the crashed one has gone.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(out), 10000);
    // Names and values alternate. An empty value would be skipped here and shift the pairs after
    // it, which the comparison of names then catches.
    const QStringList argv = readAllText(out).split('\n', Qt::SkipEmptyParts);
    QHash<QString, QString> options;
    QStringList names;
    for (int i = 0; i + 1 < argv.size(); i += 2) {
        names << argv[i];
        options.insert(argv[i], argv[i + 1]);
    }
    QCOMPARE(names, (QStringList{"--dumpPath", "--url", "--appPath", "--appName", "--appVersion", "--appPlatform",
                                 "--os", "--userAgent", "--faultModule", "--crashAddress"}));
    QCOMPARE(options["--url"], QStringLiteral("https://reports.example/upload"));
    QCOMPARE(options["--appPath"], crossProcessHelper());
    QCOMPARE(options["--appVersion"], QStringLiteral("6.0.1.2"));
    QCOMPARE(options["--appPlatform"], QStringLiteral("x64"));
    QVERIFY(options["--os"].startsWith("Linux "));
    QCOMPARE(options["--userAgent"], passedUserAgent);

    const QString dump = options["--dumpPath"];
    QVERIFY(dump.endsWith(".dmp"));
    // A dump can hold private memory, so both the file and its folder are closed to other users.
    QCOMPARE(fileMode(dump), 0600);
    QCOMPARE(fileMode(QFileInfo(dump).path()), 0700);
    QVERIFY(readAllText(dump).contains(QStringLiteral("signal: %1\n").arg(signal)));

    // abort() faults inside the C library, so there is no function of the helper to look up.
    if (function.isEmpty())
        return;
    QCOMPARE(options["--faultModule"], QStringLiteral("crossprocesshelper"));
    // Asked this late so that the checks above run even where addr2line is not installed.
    TEST_REQUIRE(testMissingTools({QStringLiteral("addr2line")}));
    QProcess addr2line;
    // The address comes without "0x" and has to be one that addr2line can find in the helper's
    // file. With -f the function's name is the first line of its output.
    addr2line.start("addr2line", {"-f", "-e", crossProcessHelper(), "0x" + options["--crashAddress"]});
    QVERIFY(addr2line.waitForFinished());
    // the compiler may name a recursive function's alias "<name>.localalias"
    const QString named = QString::fromUtf8(addr2line.readAllStandardOutput()).section('\n', 0, 0);
    QVERIFY2(named == function || named.startsWith(function + '.'), qPrintable(named));
}

void TstCrossProcess::crashWithoutReporterDiesBySignal()
{
    QTemporaryDir dir(m_work.filePath("quietXXXXXX"));
    const QString out = dir.filePath("argv.txt");
    const QString reporter = writeScript(dir.path(), "faultsender", "touch \"$OUT\"");
    QProcess crashing;
    // The 0 turns the reporter off: the same crash must now end by its signal, although a working
    // script is there.
    QVERIFY(runCrash(crashing, "null", dir.path(), reporter, 0, out));
    QCOMPARE(crashing.exitStatus(), QProcess::CrashExit);
    // Gives a reporter started by mistake the time to leave its file; without the wait its absence
    // would prove little.
    QTest::qWait(200);
    QVERIFY(!QFileInfo::exists(out));
}

// The handler's own abort (here from _exit) re-enters it on its thread: it
// must end the process, which used to wait for itself forever.
void TstCrossProcess::handlerFaultingInItselfEndsTheProcess()
{
    QTemporaryDir dir(m_work.filePath("reenteredXXXXXX"));
    QProcess crashing;
    // With no reporter to start, the handler reaches _exit, which the helper replaces with one
    // that aborts. So SIGABRT arrives while the handler for SIGSEGV is still running.
    QVERIFY(runCrash(crashing, "exitaborts", dir.path(), dir.filePath("nosuch/faultsender"), 1,
                     dir.filePath("argv.txt")));
    QCOMPARE(crashing.exitStatus(), QProcess::CrashExit);
    // For a process ended by a signal, QProcess gives the signal's number as exit code: the abort,
    // not the first fault.
    QCOMPARE(crashing.exitCode(), SIGABRT);
    const QString error = QString::fromUtf8(crashing.readAllStandardError());
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("dump: (\\S+\\.dmp);")).match(error);
    QVERIFY2(match.hasMatch(), qPrintable(error));
    // The dump is from the first fault and must not be replaced by the second.
    QVERIFY(readAllText(match.captured(1)).contains(QStringLiteral("signal: %1\n").arg(SIGSEGV)));
}

// Nothing to start: the crash is handled all the same and says why on
// standard error; a bare name is never taken from the current folder.
void TstCrossProcess::crashWithReporterMissingSaysSo_data()
{
    QTest::addColumn<QString>("reporterName");
    QTest::newRow("absolute path, no file") << "nosuch/faultsender";
    // A runnable script of that name lies in the helper's working folder, so starting it from
    // there would leave the OUT file.
    QTest::newRow("bare name, one in the current folder") << "faultsender";
}

void TstCrossProcess::crashWithReporterMissingSaysSo()
{
    QFETCH(QString, reporterName);
    QTemporaryDir dir(m_work.filePath("missingXXXXXX"));
    const QString out = dir.filePath("argv.txt");
    writeScript(dir.path(), "faultsender", "touch \"$OUT\"");
    // A name with a slash becomes an absolute path under dir, where "nosuch" does not exist; a
    // bare name is passed on as it is.
    const QString reporter = reporterName.contains('/') ? dir.filePath(reporterName) : reporterName;
    QProcess crashing;
    crashing.setWorkingDirectory(dir.path());
    QVERIFY(runCrash(crashing, "null", dir.path(), reporter, 1, out));
    QCOMPARE(crashing.exitStatus(), QProcess::NormalExit);
    QCOMPARE(crashing.exitCode(), 1);
    const QString error = QString::fromUtf8(crashing.readAllStandardError());
    // Multiline lets ^ and $ match around a single line, so other output on standard error does no
    // harm.
    const QRegularExpression line(QStringLiteral("^Veltrane crashed; dump: (\\S+\\.dmp); the crash reporter (\\S+) "
                                                 "is not installed$"),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(error);
    QVERIFY2(match.hasMatch(), qPrintable(error));
    QVERIFY(readAllText(match.captured(1)).startsWith(QStringLiteral("Veltrane crash dump\nsignal: ")));
    // The message has to name the reporter as it was configured, bare name included.
    QCOMPARE(match.captured(2), reporter);
    QTest::qWait(200);
    QVERIFY(!QFileInfo::exists(out));
}

void TstCrossProcess::missingReporterLoggedOnce()
{
    TestLogCapture log;
    QTemporaryDir dir(m_work.filePath("logXXXXXX"));
    const QString warning = QStringLiteral("[FaultSender::Handler]: WARNING: the crash reporter is not installed");
    {
        const QString reporter = writeScript(dir.path(), "faultsender", "true");
        // isReporterInstalled() and logReporterAbsence() are static and answer for the handler
        // alive at that moment. Each handler has its own block so that the first is gone before
        // the second is made.
        FaultSender::Handler handler(dir.path(), 1, reporter, QString(), QStringLiteral("Veltrane"), QString(), false,
                                     QString());
        QVERIFY(FaultSender::Handler::isReporterInstalled());
        // Must log nothing; a line from here would make the count of 1 below fail.
        FaultSender::Handler::logReporterAbsence();
    }
    {
        const QString missing = dir.filePath(QStringLiteral("gone/faultsender"));
        FaultSender::Handler handler(dir.path(), 1, missing, QString(), QStringLiteral("Veltrane"), QString(), false,
                                     QString());
        QVERIFY(!FaultSender::Handler::isReporterInstalled());
        FaultSender::Handler::logReporterAbsence();
        FaultSender::Handler::logReporterAbsence();
        QTRY_COMPARE(log.lines().filter(warning).size(), 1);
        QVERIFY(log.lines().filter(warning).constFirst().contains(missing));
    }
    // Leaves time for a second warning that arrives late.
    QTest::qWait(100);
    QCOMPARE(log.lines().filter(warning).size(), 1);
}

void TstCrossProcess::dumpsFolderOfAnotherUserRefused()
{
    // Changing a folder's owner needs root, so an ordinary run skips this.
    if (::getuid() != 0)
        QSKIP("needs root to make a folder of another user");
    QTemporaryDir dir(m_work.filePath("foreignXXXXXX"));
    // The folder name the handler itself uses under the dumps parent, ending in the user id. With
    // another name the handler would make its own folder, and the crash would be handled.
    const QString planted = dir.filePath(QStringLiteral("vltcrashes-%1").arg(::getuid()));
    QVERIFY(QDir().mkpath(planted));
    QVERIFY(::chown(QFile::encodeName(planted).constData(), 65534, 65534) == 0);
    const QString out = dir.filePath("argv.txt");
    const QString reporter = writeScript(dir.path(), "faultsender", "touch \"$OUT\"");
    QProcess crashing;
    QVERIFY(runCrash(crashing, "null", dir.path(), reporter, 1, out));
    // no dump written: not handled, nothing started
    QCOMPARE(crashing.exitStatus(), QProcess::CrashExit);
    QTest::qWait(200);
    QVERIFY(!QFileInfo::exists(out));
    QVERIFY(QDir(planted).isEmpty());
}

void TstCrossProcess::firstOpenerOwnsState()
{
    // The helper opens first and owns the state; this process opens the same name second.
    const QString name = uniqueName();
    StateHolder first;
    QVERIFY(first.start(name, 1));
    QVERIFY(first.isOwner());

    QtAppSystemWideStateOwner second(name);
    QVERIFY(second.open());
    QVERIFY(!second.isStateOwner());
    QCOMPARE(second.state(), 1);
    // Refused for a non-owner, and the state the helper wrote stays.
    QVERIFY(!second.setState(0));
    QVERIFY(first.setState(2));
    // Seen without opening again: both processes look at the same record.
    QCOMPARE(second.state(), 2);

    const QString file = QDir(QtRuntimeFolder::path()).filePath(nameWithUserSid(name) + ".state");
    QCOMPARE(fileMode(file), 0600);
    QCOMPARE(QFileInfo(file).size(), qint64(8));
    QVERIFY(first.exit());
}

void TstCrossProcess::takeOver_data()
{
    QTest::addColumn<int>("ownerState");
    QTest::addColumn<bool>("ownerExits"); // while the second one waits
    QTest::addColumn<int>("timeout");
    // 0: ownership taken; 1: the timeout passed while the owner was shutting down; 2: refused
    // because the owner is starting or running.
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("owns");

    QTest::newRow("starting") << 0 << false << 30000 << 2 << false;
    QTest::newRow("running") << 1 << false << 30000 << 2 << false;
    // The owner's process is still alive here; state 3 alone is enough to let ownership pass.
    QTest::newRow("released") << 3 << false << 30000 << 0 << true;
    QTest::newRow("shutting down, then gone") << 2 << true << 30000 << 0 << true;
    QTest::newRow("shutting down past the timeout") << 2 << false << 1000 << 1 << false;
}

void TstCrossProcess::takeOver()
{
    QFETCH(int, ownerState);
    QFETCH(bool, ownerExits);
    QFETCH(int, timeout);
    QFETCH(int, result);
    QFETCH(bool, owns);

    const QString name = uniqueName();
    StateHolder first;
    QVERIFY(first.start(name, ownerState));

    QtAppSystemWideStateOwner second(name);
    QVERIFY(second.open());
    // A made-up clock: sleeping just adds to now, so a timeout of 30000 ms passes without real
    // waiting.
    qint64 now = 0;
    int sleeps = 0;
    second.setTiming([&now] { return now; },
                     [&](int ms) {
                         now += ms;
                         // Counts each sleep, then lets the owner leave during the third, in the
                         // middle of the wait. The counter comes first in the condition so that it
                         // also runs in rows where the owner stays.
                         if (++sleeps == 3 && ownerExits)
                             QVERIFY(first.exit());
                     });
    QCOMPARE(second.takeStateOwnershipIfPossible(timeout), result);
    QCOMPARE(second.isStateOwner(), owns);
    if (owns)
        QCOMPARE(second.state(), 0); // a fresh block, or the released one taken over
    // The sleeps add up to the timeout exactly, so the last one is not allowed to run past it.
    if (result == 1)
        QCOMPARE(now, qint64(timeout));
}

void TstCrossProcess::killedOwnerNeverBlocks()
{
    const QString name = uniqueName();
    {
        StateHolder first;
        QVERIFY(first.start(name, 1));
        QVERIFY(first.isOwner());
        // Killed while its state still says 1, which takeOver() shows is refused while the owner
        // lives.
        QVERIFY(first.kill());
    }
    StateHolder next;
    QVERIFY(next.start(name, 1));
    // The dead owner's state must count for nothing: the next opener starts as owner.
    QVERIFY(next.isOwner());
    QVERIFY(next.exit());
}

void TstCrossProcess::damagedStateFileRebuilt()
{
    const QString name = uniqueName();
    // Must be the path the state itself uses, or the junk would lie in a file nobody opens.
    const QString file = QDir(QtRuntimeFolder::path()).filePath(nameWithUserSid(name) + ".state");
    // short, then too long: the creator rebuilds it, nobody reads past 8 bytes
    for (const QByteArray& junk : {QByteArray("\x01\x02\x03"), QByteArray(64, '\x7f')}) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(junk);
        f.close();
        QtAppSystemWideState state(name);
        QVERIFY(state.open());
        // No process holds this name. In the second round that is so because the state of the
        // first round was destroyed at the end of the loop body.
        QVERIFY(state.isCreator());
        const QtAppSystemWideStateInfo info = state.readRecord();
        QCOMPARE(info.first, 8);
        QCOMPARE(info.state, 0);
        QCOMPARE(QFileInfo(file).size(), qint64(8));
    }
}

void TstCrossProcess::namedMutexSeesOtherProcess()
{
    const QString name = uniqueName();
    StateHolder holder;
    QVERIFY(holder.start(name, 1));
    // the holder keeps the pair of its state: a local and a global name
    omxLinuxNamedMutex local(name + " mutex", true);
    // Created and already existing at once: the helper's mutex is opened, not refused.
    QVERIFY(local.isCreated());
    QVERIFY(local.alreadyExisted());
    QVERIFY(omxLinuxNamedMutex::isHeldByAnyone(globalObjectName(name + " mutex")));
    // Closed first, so that after the helper's exit no handle of this process keeps the name
    // alive.
    local.close();
    QVERIFY(holder.exit());
    QVERIFY(!omxLinuxNamedMutex::isHeldByAnyone(name + " mutex"));
    // The user id is appended, so user 1000 gets "Global\X1000" and two users never meet on one
    // name.
    QCOMPARE(globalObjectName("X"), QStringLiteral("Global\\X%1").arg(::getuid()));
}

QTEST_GUILESS_MAIN(TstCrossProcess)
#include "tst_crossprocess.moc"
