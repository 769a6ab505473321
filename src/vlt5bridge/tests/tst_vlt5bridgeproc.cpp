// The process list and state on the machine's real /proc, with sleepers
// copied under the previous version's names, and the helper's detached start.
#include "linuxbridgeprocesses.h"
#include "omxprocesslist.h"
#include "vlt5bridgeconstants.h"
#include "vlt5bridgeenvstatemanager.h"
#include "vlt5installationmanager.h"
#include "vlt6installationmanager.h"

#include "data/qt/systemwide/omxlinuxnamedmutex.h"
#include "qt/process/launchunelevated.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

namespace {
// Takes everything except the own path from the real /proc, so a test can pose as the previous
// program without being started from its folder. ownPid() stays that of the test process.
class ProcessesAs : public LinuxBridgeProcesses
{
public:
    explicit ProcessesAs(const QString& ownPath) : m_own(ownPath) {}
    QString ownExecutable() const override { return m_own; }

private:
    QString m_own;
};

// The result points into the given list, so that list must outlive it unchanged; null means the
// pid was not found.
const AbstractBridgeProcesses::RawProcess* findPid(const QList<AbstractBridgeProcesses::RawProcess>& list, qint64 pid)
{
    for (const auto& p : list) {
        if (p.pid == pid)
            return &p;
    }
    return nullptr;
}

// Polls for at most 100 x 50 ms, about 5 s, then waits 100 ms more before reading. A file that
// never appears gives an empty array, so callers must check the contents before indexing them.
QByteArray waitForFile(const QString& path)
{
    QFile file(path);
    for (int i = 0; i < 100 && !file.exists(); ++i)
        QTest::qWait(50);
    QTest::qWait(100);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class TestVlt5BridgeProc : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_previous;
    QString m_current;

    // Runs a system binary from a path of the test's choosing, so that /proc reports that path as
    // the executable. Gives null when the copy or the start fails. The caller owns the process and
    // must keep the pointer, since destroying a QProcess kills what it still runs.
    std::unique_ptr<QProcess> startCopy(const QString& source, const QString& target, const QStringList& arguments)
    {
        // QFile::copy never overwrites, and realProcessList() starts a second sleeper at the same
        // path, so the earlier copy has to go first.
        QFile::remove(target);
        if (!QFile::copy(source, target))
            return nullptr;
        QFile::setPermissions(target, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
        auto process = std::make_unique<QProcess>();
        process->start(target, arguments);
        if (!process->waitForStarted())
            return nullptr;
        return process;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The exe links in /proc hold resolved paths. Without the canonical form, a temporary
        // folder reached through a symbolic link would make the path comparisons fail.
        const QString root = QFileInfo(m_dir.path()).canonicalFilePath();
        // The blank in the folder name makes the tests cover paths with spaces, both in the
        // registration and in the process list.
        m_previous = root + QStringLiteral("/v 5");
        m_current = root + QStringLiteral("/v6");
        QDir().mkpath(m_previous);
        QDir().mkpath(m_current);
        QDir().mkpath(root + QStringLiteral("/config/Ombrix/uninstall"));
        QDir().mkpath(root + QStringLiteral("/runtime"));
        // The XDG rules want the runtime folder accessible to its owner alone.
        QFile::setPermissions(root + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Points the system-wide configuration at a folder that is not created, so an installation
        // registered on the machine cannot be found instead of the ones written below.
        qputenv("XDG_CONFIG_DIRS", (root + QStringLiteral("/none")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", (root + QStringLiteral("/runtime")).toLocal8Bit());
        // Gives each installer id its own ini file whose AppPath names the folder; the
        // installation managers in realProcessList() find both versions through these.
        for (const auto& [id, folder] : {std::pair{Vlt5Bridge::PreviousInstallerId, m_previous},
                                         std::pair{Vlt5Bridge::CurrentInstallerId, m_current}}) {
            QFile file(root + QStringLiteral("/config/Ombrix/uninstall/") + QLatin1String(id) + QStringLiteral("_is1.ini"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("AppPath=" + folder.toUtf8() + "\n");
        }
    }

    // The role comes from the last part of the path, with case respected: /o/vlt counts, /o/VLT
    // does not. A program directly under the root, such as /vlt, and an empty path have no role.
    void roles()
    {
        QCOMPARE(Vlt5BridgeEnvStateManager::roleOf(QStringLiteral("/vlt")), ExecutableRole::Other);
        QCOMPARE(Vlt5BridgeEnvStateManager::roleOf(QStringLiteral("/o/vlt")), ExecutableRole::PreviousMainProgram);
        QCOMPARE(Vlt5BridgeEnvStateManager::roleOf(QStringLiteral("/o/tabrelay")), ExecutableRole::PreviousBrowserHost);
        QCOMPARE(Vlt5BridgeEnvStateManager::roleOf(QStringLiteral("/o/VLT")), ExecutableRole::Other);
        QCOMPARE(Vlt5BridgeEnvStateManager::roleOf(QStringLiteral("/o/vlt5bridge")), ExecutableRole::Other);
        QCOMPARE(Vlt5BridgeEnvStateManager::roleOf(QString()), ExecutableRole::Other);
    }

    void realProcessList()
    {
        const QString vlt = m_previous + QStringLiteral("/vlt");
        const QString host = m_previous + QStringLiteral("/tabrelay");
        auto mainSleeper = startCopy(QStringLiteral("/bin/sleep"), vlt, {QStringLiteral("30")});
        QVERIFY(mainSleeper);
        // The trailing "true" keeps the shell alive as the parent of sleep. With sleep as the last
        // command, a shell may replace itself with it, and the process would no longer run from
        // the tabrelay path.
        auto hostSleeper = startCopy(QStringLiteral("/bin/sh"), host,
                                     {QStringLiteral("-c"), QStringLiteral("sleep 30; true"), QStringLiteral("a b"),
                                      QString(), QStringLiteral("\u00e4")});
        QVERIFY(hostSleeper);

        LinuxBridgeProcesses processes;
        QCOMPARE(processes.ownExecutable(), QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
        // Kept in a variable because the pointers from findPid() refer to its elements.
        const auto raw = processes.processes();
        const auto* main = findPid(raw, mainSleeper->processId());
        QVERIFY(main);
        QCOMPARE(main->executable, vlt);
        QCOMPARE(main->fileName, QStringLiteral("vlt"));
        QCOMPARE(main->parentPid, processes.ownPid());
        QVERIFY(findPid(raw, processes.ownPid()));

        omxProcessList list(processes);
        // Command lines are read only on request here; the arguments checked below depend on this
        // flag.
        list.update(omxProcessList::CommandLines);
        const int hostIndex = list.indexOfExecutable(host);
        QVERIFY(hostIndex >= 0);
        const QStringList arguments = list.processes().at(hostIndex).commandLine.arguments();
        // Guards the access to last() and shows what was read on failure. Only the first three
        // arguments and the last are compared, so the empty one between them is not checked by
        // position.
        QVERIFY2(arguments.size() >= 3, qPrintable(arguments.join(QLatin1Char('|'))));
        QCOMPARE(arguments.mid(0, 3), (QStringList{QStringLiteral("-c"), QStringLiteral("sleep 30; true"), QStringLiteral("a b")}));
        QCOMPARE(arguments.last(), QStringLiteral("\u00e4"));
        // After an update without flags the host is no longer found by its path, although its
        // process still runs.
        list.update(0);
        QCOMPARE(list.indexOfExecutable(host), -1);

        auto previous = QSharedPointer<Vlt5InstallationManager>::create();
        auto current = QSharedPointer<Vlt6InstallationManager>::create();
        QVERIFY(previous->isInstalled() && current->isInstalled());
        {
            Vlt5BridgeEnvStateManager state(previous, current, processes);
            // The test program's own file name is neither vlt nor tabrelay, hence no role.
            QCOMPARE(state.role(), ExecutableRole::Other);
            QVERIFY(state.previousMainRunning());
            QVERIFY(!state.currentMainRunning());
            QVERIFY(state.hasParent());
            QVERIFY(state.parentProcess() >= 0);
            QVERIFY(!state.startedByPreviousHost());

            // waitForFinished() reaps the child, so no zombie entry stays in /proc when the list
            // is read again.
            mainSleeper->kill();
            mainSleeper->waitForFinished();
            state.refresh();
            QVERIFY(!state.previousMainRunning());
            // With the sleeper gone, the lock alone must count as the previous program running. It
            // lives only to the end of this block; held longer, it would break the later check
            // that nothing but the own path is present.
            omxLinuxNamedMutex lock(QString::fromLatin1(Vlt5Bridge::PreviousMutexName), true);
            QVERIFY(lock.isCreated());
            state.refresh();
            QVERIFY(state.previousMainRunning());
        }
        // Running as the previous vlt itself: its own path does not count.
        mainSleeper = startCopy(QStringLiteral("/bin/sleep"), vlt, {QStringLiteral("30")});
        QVERIFY(mainSleeper);
        ProcessesAs asVlt(vlt);
        Vlt5BridgeEnvStateManager state(previous, current, asVlt);
        QCOMPARE(state.role(), ExecutableRole::PreviousMainProgram);
        QVERIFY(!state.previousMainRunning());
        auto currentSleeper = startCopy(QStringLiteral("/bin/sleep"), m_current + QStringLiteral("/vlt"), {QStringLiteral("30")});
        QVERIFY(currentSleeper);
        // The current version's sleeper was started after the state was built, so the state has to
        // read the processes again.
        state.refresh();
        QVERIFY(state.currentMainRunning());
        // The sleepers would otherwise go on for up to 30 s; they are ended and reaped before the
        // test returns.
        for (auto* p : {mainSleeper.get(), hostSleeper.get(), currentSleeper.get()}) {
            p->kill();
            p->waitForFinished();
        }
    }

    // Entries that vanish or cannot be read are left out or have no path.
    void oddProcEntries()
    {
        QVERIFY(LinuxBridgeProcesses(QStringLiteral("/nonexistent")).processes().isEmpty());
        const QString fake = m_dir.filePath(QStringLiteral("proc"));
        // Entry 12 has a stat text that cannot be parsed and abc is no pid, so only 13 remains.
        // Its name contains a blank, which a plain split at blanks would cut; the name is what
        // stands between the parentheses. It has no exe link or cmdline, hence the empty path and
        // arguments.
        for (const auto& [pid, stat] : {std::pair{"12", QByteArray("garbage")}, std::pair{"13", QByteArray("13 (tab relay) S 1 1")},
                                        std::pair{"abc", QByteArray("1 (x) S 1")}}) {
            QDir().mkpath(fake + QLatin1Char('/') + QLatin1String(pid));
            QFile file(fake + QLatin1Char('/') + QLatin1String(pid) + QStringLiteral("/stat"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(stat);
        }
        const auto raw = LinuxBridgeProcesses(fake).processes();
        QCOMPARE(raw.size(), 1);
        QCOMPARE(raw.first().pid, 13u);
        QCOMPARE(raw.first().fileName, QStringLiteral("tab relay"));
        QVERIFY(raw.first().executable.isEmpty());
        QVERIFY(raw.first().arguments.isEmpty());
    }

    void parentWait()
    {
        LinuxBridgeProcesses processes;
        QProcess quick;
        quick.start(QStringLiteral("/bin/sleep"), {QStringLiteral("0.3")});
        QVERIFY(quick.waitForStarted());
        const int handle = processes.openForWaiting(static_cast<quint32>(quick.processId()));
        QVERIFY(handle >= 0);
        QElapsedTimer timer;
        timer.start();
        processes.waitForExit(handle, 10000);
        // Returning well before the 10 s limit shows that the end of the 0.3 s sleeper, not the
        // timeout, finished the wait.
        QVERIFY(timer.elapsed() < 5000);
        processes.closeHandle(handle);

        QProcess slow;
        slow.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
        QVERIFY(slow.waitForStarted());
        const int slowHandle = processes.openForWaiting(static_cast<quint32>(slow.processId()));
        timer.restart();
        processes.waitForExit(slowHandle, 200);
        // Here the sleeper outlives the 200 ms limit, so the wait must end by timeout. The lower
        // bound of 150 leaves room for timer inaccuracy, the upper one for a slow machine.
        QVERIFY(timer.elapsed() >= 150 && timer.elapsed() < 5000);
        processes.closeHandle(slowHandle);
        timer.restart();
        // An invalid handle must return at once rather than use up the limit.
        processes.waitForExit(-1, 10000);
        QVERIFY(timer.elapsed() < 100);
        slow.kill();
        slow.waitForFinished();
        quick.waitForFinished();
    }

    void detachedStart()
    {
        const QString out = m_dir.filePath(QStringLiteral("out"));
        QDir().mkpath(out);
        // QTemporaryDir creates a folder for its owner only. Run as root, the script is started as
        // another user, who must be able to enter this folder and write into "out".
        QFile::setPermissions(m_dir.path(), QFileDevice::Permissions(0x7755));
        QFile::setPermissions(out, QFileDevice::Permissions(0x7777));
        const QString script = m_dir.filePath(QStringLiteral("record.sh"));
        {
            QFile file(script);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Records the user id, the target of standard input, the session id (field 6 of stat),
            // the argument count, each argument in brackets so an empty one stays visible, and
            // HOME. Writing to a .tmp name and renaming it means waitForFile() never sees a
            // half-written file.
            file.write("#!/bin/sh\n"
                       "{ id -u; readlink /proc/$$/fd/0; cut -d' ' -f6 /proc/$$/stat; echo $#; "
                       "for a in \"$@\"; do echo \"[$a]\"; done; echo \"$HOME\"; } > \"$(dirname \"$0\")/out/$1.tmp\"\n"
                       "mv \"$(dirname \"$0\")/out/$1.tmp\" \"$(dirname \"$0\")/out/$1\"\n");
        }
        QFile::setPermissions(script, QFileDevice::Permissions(0x7555));
        // Saved and removed because the test itself may run under sudo or pkexec, and root would
        // then already have a user to start the script as.
        const QByteArray sudo = qgetenv("SUDO_UID");
        const QByteArray pkexec = qgetenv("PKEXEC_UID");
        qunsetenv("SUDO_UID");
        qunsetenv("PKEXEC_UID");
        QString error;
        QVERIFY(!launchUnelevated(m_dir.filePath(QStringLiteral("missing")), {}, &error));
        QVERIFY(!error.isEmpty());

        const QString ownUid = QString::number(geteuid());
        // Only root needs a user to step down to: with neither variable set the start is refused
        // and the message names SUDO_UID. Setting PKEXEC_UID then supplies one for the next start.
        if (geteuid() == 0) {
            QVERIFY(!launchUnelevated(script, {QStringLiteral("never")}, &error));
            QVERIFY(error.contains(QLatin1String("SUDO_UID")));
            qputenv("PKEXEC_UID", "65534");
        }
        QVERIFY2(launchUnelevated(script, {QStringLiteral("run"), QStringLiteral("a b"), QString(), QStringLiteral("\u00e4")}, &error),
                 qPrintable(error));
        const QList<QByteArray> lines = waitForFile(out + QStringLiteral("/run")).split('\n');
        QVERIFY2(lines.size() >= 8, lines.join('|').constData());
        QCOMPARE(lines.at(0), geteuid() == 0 ? QByteArray("65534") : ownUid.toUtf8());
        QCOMPARE(lines.at(1), QByteArray("/dev/null"));
        QVERIFY(lines.at(2).toInt() != getsid(0)); // a session of its own
        QCOMPARE(lines.mid(3, 5), (QList<QByteArray>{"4", "[run]", "[a b]", "[]", "[\xc3\xa4]"}));
        // As root, the user's own home in place of root's.
        const passwd* user = getpwuid(geteuid() == 0 ? 65534 : geteuid());
        QVERIFY(user);
        QCOMPARE(lines.value(8), QByteArray(user->pw_dir));
        // The refused start would have written this file, so its absence shows the script did not
        // run.
        QVERIFY(!QFile::exists(out + QStringLiteral("/never")));
        qunsetenv("PKEXEC_UID");
        // A null array means the variable was not set, which differs from set but empty, so only a
        // variable that existed is put back.
        if (!sudo.isNull())
            qputenv("SUDO_UID", sudo);
        if (!pkexec.isNull())
            qputenv("PKEXEC_UID", pkexec);
    }
};

QTEST_MAIN(TestVlt5BridgeProc)
#include "tst_vlt5bridgeproc.moc"
