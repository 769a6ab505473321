/*
 * Runs the two task processors over real shell scripts and compares the error, the exit code and
 * the order of the signals with what each row expects. The tests share one temporary folder,
 * filled first by initTestCase: script writes a program there and may put it on the signer's list,
 * and start runs a processor and gathers its reports in an Outcome. The scripts leave marker,
 * record or log files, so a test can tell whether, when and with which arguments they ran. After
 * each test or row, cleanup waits for the copies folder to empty, so a program still running at
 * that point holds up the next one.
 */
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "adminsvctestrig.h"
#include "qt/admintasksprocessor/createprocesstaskprocessor.h"
#include "qt/admintasksprocessor/updateapptaskprocessor.h"

// The task objects over real programs (small scripts) in a temporary folder;
// "signed" is the stand-in's list, which holds the task programs and, in a
// list of its own, the client vlt.
class TestAdminSvcTasks : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Its check is the one the processors use. Its state outlives a single test, so the list of
    // checked files and the onChecked hook have to be cleared after use.
    AdminTestSigner m_programSigner;
    // Not handed to m_programs, so a file signed only here must fail the task's own check.
    AdminTestSigner m_clientSigner;
    AdminTaskPrograms m_programs;

    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString copies() const { return path(QStringLiteral("copies")); }

    // Returns an empty string if the file can't be written. With sign false the program exists and
    // can run, but is not put on the list.
    QString script(const QString& name, const QByteArray& body, bool sign = true)
    {
        const QString file = path(name);
        // The name makes its bytes its own: the stand-in tells files by their bytes.
        if (!adminTestWriteFile(file, "#!/bin/sh\n# " + name.toUtf8() + "\n" + body + "\n"))
            return QString();
        // Signed after the write, because the signature belongs to the finished bytes.
        if (sign)
            m_programSigner.sign(file);
        return file;
    }

    // Runs a task object to its one report.
    struct Outcome
    {
        AdminTaskResult result;
        // A count rather than a flag, so that a second report for the same task shows up.
        int finished = 0;
        // Names in order of arrival. The underscore keeps the field apart from Qt's signals macro.
        QStringList signals_;
    };
    // The lambdas write into outcome by reference, so it must outlive the processor; callers
    // declare it first for that reason.
    template <typename Processor>
    std::unique_ptr<Processor> start(const AdminTask& task, Outcome& outcome)
    {
        auto processor = std::make_unique<Processor>(m_programs);
        // The lambda keeps the bare pointer because the unique_ptr moves out to the caller; the
        // object itself stays where it is.
        Processor* raw = processor.get();
        connect(raw, &AdminTaskProcessor::finished, this, [raw, &outcome] {
            ++outcome.finished;
            outcome.result = raw->result();
            outcome.signals_ << QStringLiteral("finished");
        });
        connect(raw, &AdminTaskProcessor::restartRequested, this,
                [&outcome] { outcome.signals_ << QStringLiteral("restart"); });
        // Both connections must stand by now: a detached task reports before run returns.
        raw->run(task);
        return processor;
    }

private slots:
    void initTestCase();
    void cleanup();
    void createProcess_data();
    void createProcess();
    void detachedAnswersBeforeTheProgramEnds();
    void aSwappedOriginalNeverRuns();
    void anAbandonedTaskEndsItsProgram();
    void arguments_data();
    void arguments();
    void updateApp_data();
    void updateApp();
};

void TestAdminSvcTasks::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir().mkdir(copies(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    m_programs.checkSignature = m_programSigner.check();
    m_programs.copiesFolder = copies();
    QVERIFY(!script("exit3", "exit 3").isEmpty());
    // $$ is the shell's own process id, so the script ends by a signal and not with an exit code.
    QVERIFY(!script("segv", "kill -SEGV $$").isEmpty());
    QVERIFY(!script("unsigned", "exit 0", false).isEmpty());
    QVERIFY(!script("unreadable", "exit 0").isEmpty());
    // The file stays on the signer's list but can't be opened for reading, so its row fails for
    // that reason and not for a lacking signature.
    QVERIFY(QFile::setPermissions(path("unreadable"), QFile::WriteOwner));
    // A plain open of a FIFO for reading blocks until a writer comes, and none does here. A
    // processor that opened it that way would hang the test.
    QVERIFY(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600) == 0);
    // The client is signed for the caller check only.
    QVERIFY(!script("vlt", "exit 0", false).isEmpty());
    m_clientSigner.sign(path("vlt"));
    QVERIFY(QDir().mkdir(path("folder")));
}

void TestAdminSvcTasks::cleanup()
{
    // The hook rewrites a program file during a check. Left in place after a failed test, it would
    // go on doing so in later ones.
    m_programSigner.state().onChecked = nullptr;
    // Every copy goes when its task ends.
    QTRY_COMPARE(adminTestEntries(copies()), QStringList());
}

void TestAdminSvcTasks::createProcess_data()
{
    // A bare name is looked up in the temporary folder, a leading "=" passes the rest on as it
    // stands, and an empty one stays empty.
    QTest::addColumn<QString>("exe");
    QTest::addColumn<bool>("wait");
    QTest::addColumn<bool>("asClientUser");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("exitCode");

    // The program is signed and present, so asClientUser alone causes the refusal.
    QTest::newRow("as the client's user, signed") << "exit3" << false << true << "not_available" << 0;
    QTest::newRow("empty") << "" << true << false << "signature_check_failure" << 0;
    QTest::newRow("relative") << "=exit3" << true << false << "signature_check_failure" << 0;
    QTest::newRow("missing") << "missing" << true << false << "signature_check_failure" << 0;
    QTest::newRow("a folder") << "folder" << true << false << "signature_check_failure" << 0;
    QTest::newRow("a FIFO, never opened for long") << "fifo" << true << false << "signature_check_failure" << 0;
    QTest::newRow("unreadable") << "unreadable" << true << false << "signature_check_failure" << 0;
    QTest::newRow("unsigned") << "unsigned" << true << false << "signature_check_failure" << 0;
    QTest::newRow("the signed client program") << "vlt" << true << false << "signature_check_failure" << 0;
    QTest::newRow("waited, exit 3") << "exit3" << true << false << "" << 3;
    // A death by signal gives an error, and the exit code stays 0.
    QTest::newRow("waited, SIGSEGV") << "segv" << true << false << "unknown" << 0;
    // The script ends with 3, yet 0 is expected, because the answer doesn't wait for the ending.
    QTest::newRow("detached") << "exit3" << false << false << "" << 0;
}

void TestAdminSvcTasks::createProcess()
{
    QFETCH(QString, exe);
    QFETCH(bool, wait);
    QFETCH(bool, asClientUser);
    QFETCH(QString, error);
    QFETCH(int, exitCode);

    // Permission bits don't stop root from reading, so the row could not fail as expected.
    if (exe == QLatin1String("unreadable") && ::geteuid() == 0)
        QSKIP("root reads every file");
    // "exit3" becomes its full path and "=exit3" the relative "exit3". Empty is handled apart
    // because the path of an empty name would be the folder itself.
    const QString program = exe.isEmpty() ? QString() : exe.startsWith('=') ? exe.mid(1) : path(exe);
    AdminTask task = adminTestTask(7, program, QString(), wait);
    task.createProcess.asClientUser = asClientUser;
    Outcome outcome;
    auto processor = start<CreateProcessTaskProcessor>(task, outcome);
    QTRY_COMPARE(outcome.finished, 1);
    QCOMPARE(QString::fromStdString(outcome.result.error), error);
    QCOMPARE(outcome.result.createProcess.exitCode, exitCode);
    QCOMPARE(outcome.result.id, 7u);
    QCOMPARE(outcome.result.type, AdminTaskCreateProcess);
    // A crash reports as an error and as an ending: still one result.
    QTest::qWait(100);
    QCOMPARE(outcome.finished, 1);
    // The refusal must come before any signature check, so the signer has seen no file.
    if (error == QLatin1String("not_available"))
        QVERIFY(m_programSigner.state().checked.isEmpty());
    // The signer is shared between rows; entries left here would count against a later row that
    // expects none.
    m_programSigner.state().checked.clear();
}

void TestAdminSvcTasks::detachedAnswersBeforeTheProgramEnds()
{
    const QString marker = path("detached.marker");
    const QString program = script("slow", "sleep 0.3; echo done > '" + QFile::encodeName(marker) + "'");
    Outcome outcome;
    auto processor = start<CreateProcessTaskProcessor>(adminTestTask(1, program, QString(), false), outcome);
    // Compared without waiting: the report must have come while start was running. The script
    // sleeps 0.3 seconds first, so its marker can't be there yet.
    QCOMPARE(outcome.finished, 1);
    QCOMPARE(outcome.result.error, std::string());
    QVERIFY(!QFile::exists(marker));
    // Its copy stays while it runs: a script is read by name after the start.
    QCOMPARE(adminTestEntries(copies()).size(), 1);
    // Shows that the program goes on to its end after the report.
    QTRY_COMPARE(adminTestReadFile(marker), QByteArray("done\n"));
}

void TestAdminSvcTasks::aSwappedOriginalNeverRuns()
{
    const QString marker = path("swap.marker");
    const QString program = script("installer", "echo signed > '" + QFile::encodeName(marker) + "'");
    // The user who can write the program's folder replaces it between the check and the start.
    m_programSigner.state().onChecked = [this, program, marker](const QString&) {
        adminTestWriteFile(program, "#!/bin/sh\necho swapped > '" + QFile::encodeName(marker) + "'\n");
    };
    Outcome outcome;
    auto processor = start<CreateProcessTaskProcessor>(adminTestTask(1, program, QString(), true), outcome);
    QTRY_COMPARE(outcome.finished, 1);
    QCOMPARE(outcome.result.error, std::string());
    QCOMPARE(adminTestReadFile(marker), QByteArray("signed\n"));
    // The last file checked was not the original path. Checking and running the same private copy
    // is what makes the swap harmless.
    QVERIFY(m_programSigner.state().checked.last() != program);
}

void TestAdminSvcTasks::anAbandonedTaskEndsItsProgram()
{
    const QString marker = path("abandoned.marker");
    const QString program = script("long", "sleep 0.5; echo late > '" + QFile::encodeName(marker) + "'");
    Outcome outcome;
    auto processor = start<CreateProcessTaskProcessor>(adminTestTask(1, program, QString(), true), outcome);
    // The copy shows that the task has got under way; the 100 ms after it let the script reach its
    // sleep, so the reset meets a running program.
    QTRY_COMPARE(adminTestEntries(copies()).size(), 1);
    QTest::qWait(100);
    processor.reset();
    QCOMPARE(outcome.finished, 0);
    // Compared without waiting, so the processor's destructor itself must have removed the copy.
    QCOMPARE(adminTestEntries(copies()), QStringList());
    // 100 ms before the reset and 700 ms after it outlast the script's 500 ms sleep. A surviving
    // program would have written its marker by now.
    QTest::qWait(700);
    QVERIFY(!QFile::exists(marker));
}

// The rows fix the splitting rules: only spaces separate, runs of them count as one, quotes group
// text and are dropped, and nothing is expanded as a shell would do.
void TestAdminSvcTasks::arguments_data()
{
    QTest::addColumn<QString>("args");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("two switches") << "/S /V" << QStringList{"/S", "/V"};
    QTest::newRow("a quoted path with a space, then a switch")
        << "\"/opt/my app/setup\" /S" << QStringList{"/opt/my app/setup", "/S"};
    // An open quote reaches to the end of the string, so the space in "/opt/a b" doesn't split it.
    QTest::newRow("an unclosed quote") << "/S \"/opt/a b" << QStringList{"/S", "/opt/a b"};
    QTest::newRow("a tab inside a token") << "a\tb c" << QStringList{"a\tb", "c"};
    QTest::newRow("two spaces") << "a  b" << QStringList{"a", "b"};
    // Quotes may begin inside a token: /D="x"y arrives as the single argument /D=xy.
    QTest::newRow("joined to a quoted part") << "/D=\"x\"y" << QStringList{"/D=xy"};
    QTest::newRow("control characters, no shell") << "$(id) `id` ;x\x01\n|y" << QStringList{"$(id)", "`id`", ";x\x01\n|y"};
    QTest::newRow("empty") << "" << QStringList{};
    QString big;
    QStringList many;
    // 12800 rounds add one argument each, and the number wraps after arg999 to arg000. The string
    // ends in a space, which must not yield an empty last argument.
    for (int i = 0; i < 100 * 1024 / 8; ++i) {
        big += QStringLiteral("arg%1 ").arg(i % 1000, 3, 10, QLatin1Char('0'));
        many << QStringLiteral("arg%1").arg(i % 1000, 3, 10, QLatin1Char('0'));
    }
    QTest::newRow("100 KB") << big << many;
}

void TestAdminSvcTasks::arguments()
{
    QFETCH(QString, args);
    QFETCH(QStringList, expected);

    const QString record = path("args.record");
    // Otherwise a program that failed to write could pass on the record of the row before.
    QFile::remove(record);
    // Each argument is followed by a NUL byte, the one byte an argument can't hold, so spaces and
    // line ends inside it survive. "/S /V" is recorded as /S, NUL, /V, NUL.
    const QString program = script("recorder", "printf '%s\\0' \"$@\" > '" + QFile::encodeName(record) + "'");
    Outcome outcome;
    auto processor = start<CreateProcessTaskProcessor>(adminTestTask(1, program, args, true), outcome);
    QTRY_COMPARE(outcome.finished, 1);
    QCOMPARE(outcome.result.error, std::string());
    QByteArray recorded = adminTestReadFile(record);
    QStringList received;
    for (const QByteArray& arg : recorded.split('\0'))
        received << QString::fromUtf8(arg);
    // Splitting yields at least one entry even for an empty record, so there is something to
    // remove.
    received.removeLast(); // after the last terminator
    if (expected.isEmpty())
        received.clear(); // printf runs its format once with no argument
    QCOMPARE(received, expected);
}

void TestAdminSvcTasks::updateApp_data()
{
    QTest::addColumn<QString>("installer");
    QTest::addColumn<bool>("installerWaits");
    QTest::addColumn<QString>("second"); // empty: none asked for
    QTest::addColumn<bool>("restart");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("log");
    QTest::addColumn<QStringList>("reports");

    const QStringList done{"finished"};
    const QStringList restarted{"finished", "restart"};
    // The installer is not marked as waited for and sleeps 0.3 seconds, yet its line must come
    // first in the log.
    QTest::newRow("installer waited for when a second program follows")
        << "slowinstaller" << false << "second" << true << "" << 0 << "installer\nsecond\n" << restarted;
    QTest::newRow("unsigned installer") << "unsignedinstaller" << true << "second" << true << "signature_check_failure"
                                        << 0 << "" << done;
    // An exit code other than 0 is no error: 5 is passed on and the restart still follows.
    QTest::newRow("installer ending 5") << "installer5" << true << "" << true << "" << 5 << "installer\n" << restarted;
    // The error comes from the second program while the exit code stays the installer's 5; an
    // error also holds back the restart.
    QTest::newRow("failing second program")
        << "installer5" << true << "unsignedsecond" << true << "signature_check_failure" << 5 << "installer\n" << done;
    QTest::newRow("no restart asked") << "installer5" << true << "second" << false << "" << 5 << "installer\nsecond\n"
                                      << done;
    // The log is still empty when the report comes, because nothing waits for the sleeping
    // installer.
    QTest::newRow("detached installer, restart at once") << "slowinstaller" << false << "" << true << "" << 0 << ""
                                                         << restarted;
}

void TestAdminSvcTasks::updateApp()
{
    QFETCH(QString, installer);
    QFETCH(bool, installerWaits);
    QFETCH(QString, second);
    QFETCH(bool, restart);
    QFETCH(QString, error);
    QFETCH(int, exitCode);
    QFETCH(QString, log);
    QFETCH(QStringList, reports);

    const QString logFile = path("update.log");
    QFile::remove(logFile);
    // Appending gathers the lines of both programs in the order in which they ran.
    const QByteArray to = " >> '" + QFile::encodeName(logFile) + "'";
    script("slowinstaller", "sleep 0.3; echo installer" + to);
    script("unsignedinstaller", "echo installer" + to, false);
    script("installer5", "echo installer" + to + "; exit 5");
    script("second", "echo second" + to);
    script("unsignedsecond", "echo second" + to, false);

    AdminTask task = adminTestTask(9, path(installer), QString(), installerWaits, AdminTaskUpdateApp);
    task.updateApp.createProcessAfterUpdate = !second.isEmpty();
    task.updateApp.createProcess.exe = second.isEmpty() ? std::string() : path(second).toStdString();
    // Waited for, so that its line is in the log before the result is compared.
    task.updateApp.createProcess.wait = true;
    task.updateApp.restartServerAfterUpdate = restart;
    Outcome outcome;
    auto processor = start<UpdateAppTaskProcessor>(task, outcome);
    QTRY_COMPARE(outcome.finished, 1);
    QCOMPARE(QString::fromStdString(outcome.result.error), error);
    QCOMPARE(outcome.result.createProcess.exitCode, exitCode);
    QCOMPARE(outcome.result.type, AdminTaskUpdateApp);
    QCOMPARE(outcome.result.id, 9u);
    // The restart request must come after the report, not before it.
    QCOMPARE(outcome.signals_, reports);
    QCOMPARE(QString::fromUtf8(adminTestReadFile(logFile)), log);
    // A detached installer goes on after the report.
    if (!installerWaits && second.isEmpty())
        QTRY_COMPARE(QString::fromUtf8(adminTestReadFile(logFile)), QStringLiteral("installer\n"));
}

// The class is declared in a .cpp file, so the moc output has to be included after it.
QTEST_MAIN(TestAdminSvcTasks)
#include "tst_adminsvctasks.moc"
