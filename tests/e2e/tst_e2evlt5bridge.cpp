// The switch helper as the current version's installation runs it, and its
// copies as whatever still starts the previous version's programs runs them:
// a temporary HOME and XDG folders, the previous folder F with canaries
// linked from it, the current installation's vlt a recording program, and
// systemctl, zenity and xdg-open recording scripts first on PATH.
#include <QtTest>

#include "data/qt/systemwide/omxlinuxnamedmutex.h"
#include "e2euser.h"
#include "vlt5bridgeconstants.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Longest wait in ms for a program that runDirect or the launcher shell starts, 30 s.
constexpr int BridgeRunMs = 30000;
// A phase 2 whose parent had ended before it looked waits for this test instead, 60 s at most.
constexpr int BridgeOrphanMs = 90000;

// Gives the text <missing> for a file that cannot be opened, so one QCOMPARE tells an absent file
// from an empty one, which gives no bytes.
QByteArray bridgeFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Makes the parent folders first and replaces old content. With the default mode the permissions
// stay as the system made them. A failed QVERIFY leaves only this helper: the test is marked
// failed, but the caller goes on.
void bridgeWriteBytes(const QString& path, const QByteArray& bytes, QFileDevice::Permissions mode = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(bytes);
    file.close();
    if (mode)
        QVERIFY(file.setPermissions(mode));
}

// Names directly in the folder, hidden ones and links with them, sorted so that two lists compare
// equal whatever order the disk gives. It does not go into subfolders.
QStringList bridgeEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// Qt's flags hold one hex digit each for owner, user, group and others, so 0x7555 is rwxr-xr-x and
// 0x7777 is rwxrwxrwx.
const QFileDevice::Permissions BridgeRunnable = QFileDevice::Permissions(0x7555);
const QFileDevice::Permissions BridgeOpenMode = QFileDevice::Permissions(0x7777);
} // namespace

class TestE2eVlt5Bridge : public QObject
{
    Q_OBJECT

private:
    // Replaced in init() before each test; the old object then deletes its folder with everything
    // the last test left.
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_root;
    QString m_home;
    QString m_f;       // the previous installation folder
    QString m_current; // the current installation folder
    // Holds one file for each recording program, made by its first call.
    QString m_records;
    // Environment of the programs under test, not of this process. A test may change it, because
    // init() builds it anew.
    QProcessEnvironment m_env;

    QString at(const QString& name) const { return m_root + QLatin1Char('/') + name; }
    // Static because runAsInstaller uses it as a default argument, where a non-static member is
    // not allowed.
    static QString bridge() { return E2eUser::program(QStringLiteral("vlt5bridge")); }
    QString registration(const char* id) const
    {
        return m_home + QStringLiteral("/.config/Ombrix/uninstall/") + QLatin1String(id) + QStringLiteral("_is1.ini");
    }
    // Overwrites the file, so a second call within a test moves the registration to another
    // folder.
    void registerPrevious(const QString& folder)
    {
        bridgeWriteBytes(registration(Vlt5Bridge::PreviousInstallerId), "AppPath=" + folder.toUtf8() + "\n");
    }
    // Gives <missing> when the program was not called since the test began or since its record was
    // last removed.
    QByteArray record(const char* name) const { return bridgeFileBytes(m_records + QLatin1Char('/') + QLatin1String(name)); }
    QString desktopFile() const { return m_home + QStringLiteral("/Desktop/Veltrane 5.desktop"); }
    QString updatesFolder() const { return m_home + QStringLiteral("/.local/share/Veltrane/updates"); }

    struct Result
    {
        // Stays -1 when the program does not start, crashes or runs out of time, so comparing with
        // 0 or 1 fails in those cases too.
        int exitCode = -1;
        QByteArray err;
    };
    // A start whose parent is this test; fine where no phase-2 wait comes.
    Result runDirect(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.setProcessEnvironment(m_env);
        process.start(program, arguments);
        Result result;
        // False both for a timeout and for a program that could not start; kill() does nothing in
        // the second case.
        if (!process.waitForFinished(BridgeRunMs))
            process.kill();
        else if (process.exitStatus() == QProcess::NormalExit)
            result.exitCode = process.exitCode();
        result.err = process.readAllStandardError();
        return result;
    }
    // As an installation starts it: from a short-lived parent, which phase 2
    // waits for; the orphan then comes to this test (a subreaper) for its code.
    int runAsInstaller(const QStringList& arguments, const QString& program = bridge())
    {
        // The shell gets the program as $0 and its arguments as $@, starts it in the background,
        // prints its process id and lives 3 s more. When the shell ends, the program loses its
        // parent and is handed to this test.
        QProcess launcher;
        launcher.setProcessEnvironment(m_env);
        launcher.start(QStringLiteral("/bin/sh"),
                       QStringList{QStringLiteral("-c"), QStringLiteral("\"$0\" \"$@\" & echo $!; sleep 3"), program}
                           + arguments);
        if (!launcher.waitForFinished(BridgeRunMs))
            return -2;
        // The whole standard output is read as the number, so the started program must print
        // nothing there while the shell lives.
        const pid_t pid = launcher.readAllStandardOutput().trimmed().toInt();
        // 90000 / 50 gives 1800 polls. The results tell failures apart: -1 ended by a signal, -2
        // the shell did not finish, -3 no such child of this test, -4 still running at the end.
        for (int i = 0; i < BridgeOrphanMs / 50; ++i) {
            int status = 0;
            // WNOHANG returns 0 while the program runs, which keeps the loop and its time limit
            // going; a blocking wait could hang the test.
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            if (done < 0)
                return -3;
            // Keeps this test's event loop running between polls.
            QTest::qWait(50);
        }
        return -4;
    }
    // The marker comes first and the phase second; the marker alone is refused with exit code 1,
    // as refusedSwitches checks.
    QStringList switching(const char* phase) const { return {QString::fromLatin1(Vlt5Bridge::Marker), QLatin1String(phase)}; }

private slots:
    void initTestCase()
    {
        QVERIFY(QFileInfo(bridge()).isExecutable());
        // Orphans of the installer-like parent come back to this test.
        QCOMPARE(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }

    // Runs before each test function and each data row, so every one starts with a complete
    // previous installation, a current one and no records.
    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
        // Canonical, so that a link in the system's temporary path does not end up in the
        // registrations and compared paths.
        m_root = QFileInfo(m_tmp->path()).canonicalFilePath();
        // Run as root, the current vlt starts as the user who raised the rights (nobody here).
        QFile::setPermissions(m_root, QFileDevice::Permissions(0x7755));
        m_home = at(QStringLiteral("home"));
        m_f = at(QStringLiteral("Veltrane 5"));
        m_current = at(QStringLiteral("v6"));
        m_records = at(QStringLiteral("records"));
        for (const QString& d : {m_home + QStringLiteral("/.config"), m_f, m_current, m_records, at(QStringLiteral("run")),
                                 at(QStringLiteral("fakebin"))})
            QVERIFY(QDir().mkpath(d));
        // Open to all because, in a run as root, the recording vlt writes here as user 65534.
        QFile::setPermissions(m_records, BridgeOpenMode);
        QFile::setPermissions(m_current, QFileDevice::Permissions(0x7755));
        // A runtime folder is for its owner alone, mode 0700, as the XDG rules ask.
        QFile::setPermissions(at(QStringLiteral("run")), QFileDevice::Permissions(0x7700));

        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("HOME"), m_home);
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/.config"));
        m_env.insert(QStringLiteral("XDG_DATA_HOME"), m_home + QStringLiteral("/.local/share"));
        // A folder that is not created here, so the machine's own system-wide settings stay out of
        // the test.
        m_env.insert(QStringLiteral("XDG_CONFIG_DIRS"), at(QStringLiteral("etcxdg")));
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), at(QStringLiteral("run")));
        // The recording scripts come before the real tools of the same name; /usr/bin and /bin
        // still supply the shell and the rest.
        m_env.insert(QStringLiteral("PATH"), at(QStringLiteral("fakebin")) + QStringLiteral(":/usr/bin:/bin"));
        m_env.insert(QStringLiteral("VLT_E2E_RECORD"), m_records + QStringLiteral("/vlt"));
        // Both are cleared first, since the test itself may have been started through sudo or
        // pkexec. As root, 65534 then plays the user who raised the rights.
        m_env.remove(QStringLiteral("SUDO_UID"));
        m_env.remove(QStringLiteral("PKEXEC_UID"));
        if (geteuid() == 0)
            m_env.insert(QStringLiteral("SUDO_UID"), QStringLiteral("65534"));
        // m_env reaches only the children; this gives the test's own process the same runtime
        // folder.
        qputenv("XDG_RUNTIME_DIR", at(QStringLiteral("run")).toLocal8Bit());

        for (const char* tool : {"systemctl", "zenity", "xdg-open"}) {
            // Each call adds one line with a bar after each argument: systemctl --user stop X is
            // recorded as --user|stop|X| and a line end. Lines are appended, so the order of calls
            // shows too.
            bridgeWriteBytes(at(QStringLiteral("fakebin/")) + QLatin1String(tool),
                       QByteArray("#!/bin/sh\nprintf '%s|' \"$@\" >> '") + m_records.toUtf8() + "/" + tool
                           + "'\necho >> '" + m_records.toUtf8() + "/" + tool + "'\n",
                       BridgeRunnable);
        }

        // F: the previous programs, other files, a subfolder, an old moved-aside
        // file and links to canaries outside.
        bridgeWriteBytes(m_f + QStringLiteral("/vlt"), "old vlt");
        bridgeWriteBytes(m_f + QStringLiteral("/tabrelay"), "old tabrelay");
        bridgeWriteBytes(m_f + QStringLiteral("/libengine.so"), "engine");
        bridgeWriteBytes(m_f + QStringLiteral("/plugins/sub/vlt"), "inner");
        // Already has the form of a file moved aside, with the number 0, as one left by an earlier
        // replacement.
        bridgeWriteBytes(m_f + QStringLiteral("/hotreplaced_libengine.so.0.bak"), "older");
        bridgeWriteBytes(at(QStringLiteral("canary/keep.txt")), "canary");
        bridgeWriteBytes(at(QStringLiteral("canary.txt")), "canary file");
        // One link leads to a folder and one to a file. Cleaning F has to remove the links
        // themselves; following them would destroy the canaries.
        QVERIFY(QFile::link(at(QStringLiteral("canary")), m_f + QStringLiteral("/canarydir")));
        QVERIFY(QFile::link(at(QStringLiteral("canary.txt")), m_f + QStringLiteral("/plugins/canaryfile")));
        registerPrevious(m_f);

        // The recording program stands as the current vlt and writes its user id and arguments to
        // the file named in VLT_E2E_RECORD.
        QVERIFY(QFile::copy(E2eUser::program(QStringLiteral("e2erecordingvlt")), m_current + QStringLiteral("/vlt")));
        QFile::setPermissions(m_current + QStringLiteral("/vlt"), BridgeRunnable);
        bridgeWriteBytes(registration(Vlt5Bridge::CurrentInstallerId), "AppPath=" + m_current.toUtf8() + "\n");

        bridgeWriteBytes(desktopFile(), "[Desktop Entry]\nName=Veltrane 5\n");
        bridgeWriteBytes(updatesFolder() + QStringLiteral("/5.2/setup.bin"), "update");
    }

    // Phase 1 puts copies of the helper in place of vlt and tabrelay and keeps the registration.
    // Phase 2 clears everything else from F and removes the registration, desktop file, updates
    // folder and timer. Phase 1 runs twice to show that a repeat works as well.
    void switchesThePreviousInstallation()
    {
        const QByteArray self = bridgeFileBytes(bridge());
        // F/vlt cannot be deleted (a non-empty folder stands for a file in use): it is moved aside.
        QVERIFY(QFile::remove(m_f + QStringLiteral("/vlt")));
        // The folder takes the place of the file removed above; its content lets the test
        // recognise it under its new name.
        bridgeWriteBytes(m_f + QStringLiteral("/vlt/in-use"), "old vlt");
        QCOMPARE(runDirect(bridge(), switching(Vlt5Bridge::Phase1)).exitCode, 0);
        QCOMPARE(bridgeFileBytes(m_f + QStringLiteral("/vlt")), self);
        QCOMPARE(bridgeFileBytes(m_f + QStringLiteral("/tabrelay")), self);
        QVERIFY(QFileInfo(m_f + QStringLiteral("/vlt")).isExecutable());
        // The whole folder was renamed, so its file is found unchanged under the first free
        // number, 0.
        QCOMPARE(bridgeFileBytes(m_f + QStringLiteral("/hotreplaced_vlt.0.bak/in-use")), QByteArray("old vlt"));
        QVERIFY(QFile::remove(m_f + QStringLiteral("/vlt")));
        bridgeWriteBytes(m_f + QStringLiteral("/vlt/in-use"), "copy in use");
        QCOMPARE(runDirect(bridge(), switching(Vlt5Bridge::Phase1)).exitCode, 0);
        // Number 0 is taken by the first run, so the second moves its obstacle to number 1 and
        // does not overwrite the earlier one.
        QCOMPARE(bridgeFileBytes(m_f + QStringLiteral("/hotreplaced_vlt.1.bak/in-use")), QByteArray("copy in use"));
        QCOMPARE(bridgeFileBytes(m_f + QStringLiteral("/vlt")), self);
        // Phase 2 finds F through this registration, so phase 1 must leave it.
        QVERIFY(QFile::exists(registration(Vlt5Bridge::PreviousInstallerId)));

        QCOMPARE(runAsInstaller(switching(Vlt5Bridge::Phase2)), 0);
        // Only the two copies are left: the library, the plugins folder, the link and all three
        // moved-aside entries are gone.
        QCOMPARE(bridgeEntries(m_f), (QStringList{QStringLiteral("tabrelay"), QStringLiteral("vlt")}));
        QCOMPARE(bridgeFileBytes(m_f + QStringLiteral("/vlt")), self);
        QCOMPARE(bridgeFileBytes(at(QStringLiteral("canary/keep.txt"))), QByteArray("canary"));
        QCOMPARE(bridgeFileBytes(at(QStringLiteral("canary.txt"))), QByteArray("canary file"));
        QVERIFY(!QFile::exists(registration(Vlt5Bridge::PreviousInstallerId)));
        QVERIFY(QFile::exists(registration(Vlt5Bridge::CurrentInstallerId)));
        QVERIFY(!QFile::exists(desktopFile()));
        QVERIFY(!QFileInfo::exists(updatesFolder()));
        // The record covers all three runs, so the two lines also show that phase 1 does not call
        // systemctl. The timer is stopped before it is disabled.
        QCOMPARE(record("systemctl"), QByteArray("--user|stop|VeltraneNetworkMonitor.timer|\n"
                                                 "--user|disable|VeltraneNetworkMonitor.timer|\n"));
        QCOMPARE(record("vlt"), QByteArray("<missing>"));
        QCOMPARE(record("zenity"), QByteArray("<missing>"));
    }

    // Each refusal ends with exit code 1 and leaves F, the desktop file and the timer as they
    // were. Phase 2 can run directly here, because a refusal comes without the wait for the
    // parent.
    void refusedSwitches()
    {
        const QStringList before = bridgeEntries(m_f);
        QCOMPARE(runDirect(bridge(), {QString::fromLatin1(Vlt5Bridge::Marker)}).exitCode, 1);
        // Own folder inside F: nothing touched.
        const QString inside = m_f + QStringLiteral("/plugins/vlt5bridge");
        QVERIFY(QFile::copy(bridge(), inside));
        const QStringList withCopy = bridgeEntries(m_f);
        QCOMPARE(runDirect(inside, switching(Vlt5Bridge::Phase1)).exitCode, 1);
        QCOMPARE(runDirect(inside, switching(Vlt5Bridge::Phase2)).exitCode, 1);
        QCOMPARE(bridgeEntries(m_f), withCopy);
        QCOMPARE(bridgeFileBytes(m_f + QStringLiteral("/vlt")), QByteArray("old vlt"));
        QVERIFY(QFile::exists(desktopFile()));
        QVERIFY(QFile::exists(registration(Vlt5Bridge::PreviousInstallerId)));
        // The copy has to go before the next part, which runs the helper from its usual place
        // again.
        QVERIFY(QFile::remove(inside));
        // No registration.
        QVERIFY(QFile::remove(registration(Vlt5Bridge::PreviousInstallerId)));
        QCOMPARE(runDirect(bridge(), switching(Vlt5Bridge::Phase1)).exitCode, 1);
        QCOMPARE(runDirect(bridge(), switching(Vlt5Bridge::Phase2)).exitCode, 1);
        QCOMPARE(bridgeEntries(m_f), before);
        QVERIFY(QFile::exists(desktopFile()));
        QCOMPARE(record("systemctl"), QByteArray("<missing>"));
    }

    // A helper lying directly in F, unlike one in a subfolder, is not refused: both phases give 0.
    // F keeps its files, vlt included, while the registration, desktop file, updates folder and
    // timer are still cleared.
    void ownFolderKeepsItsFiles()
    {
        const QString own = m_f + QStringLiteral("/vlt5bridge");
        QVERIFY(QFile::copy(bridge(), own));
        const QStringList before = bridgeEntries(m_f);
        QCOMPARE(runDirect(own, switching(Vlt5Bridge::Phase1)).exitCode, 0);
        QCOMPARE(bridgeFileBytes(m_f + QStringLiteral("/vlt")), QByteArray("old vlt"));
        QCOMPARE(runAsInstaller(switching(Vlt5Bridge::Phase2), own), 0);
        QVERIFY(!QFile::exists(registration(Vlt5Bridge::PreviousInstallerId)));
        // One line for each systemctl call: the stop and the disable.
        QCOMPARE(record("systemctl").count('\n'), 2);
        QVERIFY(!QFile::exists(desktopFile()));
        QVERIFY(!QFileInfo::exists(updatesFolder()));
        QCOMPARE(bridgeEntries(m_f), before);
    }

    // A registration naming the home, "/" or a folder without vlt and
    // tabrelay changes nothing there in either phase.
    void unsafeFoldersStayUntouched_data()
    {
        // Rows are made before init() has set up the folders for them, so @ holds the place of the
        // test's root and is filled in by the test itself.
        QTest::addColumn<QString>("folder");
        QTest::newRow("home") << QStringLiteral("@home");
        QTest::newRow("root") << QStringLiteral("/");
        QTest::newRow("without the programs") << QStringLiteral("@plain");
    }
    void unsafeFoldersStayUntouched()
    {
        QFETCH(QString, folder);
        // For example, @home becomes the root folder followed by /home; the row with / has no @
        // and stays as it is.
        folder.replace(QLatin1Char('@'), m_root + QLatin1Char('/'));
        // A file named vlt alone must not make the home look like an installation, as tabrelay is
        // not there.
        bridgeWriteBytes(m_home + QStringLiteral("/vlt"), "the user's own file named vlt");
        bridgeWriteBytes(m_home + QStringLiteral("/notes.txt"), "notes");
        if (folder.endsWith(QLatin1String("plain")))
            bridgeWriteBytes(folder + QStringLiteral("/data.bin"), "data");
        registerPrevious(folder);
        const QStringList before = bridgeEntries(folder);
        // An unsuitable folder is skipped with exit code 0, whereas a missing registration gives
        // 1.
        QCOMPARE(runDirect(bridge(), switching(Vlt5Bridge::Phase1)).exitCode, 0);
        QCOMPARE(runAsInstaller(switching(Vlt5Bridge::Phase2)), 0);
        QStringList after = bridgeEntries(folder);
        // For the home row the list still matches although the desktop file is deleted, because
        // that file lies one level down, in Desktop.
        QCOMPARE(after, before);
        QCOMPARE(bridgeFileBytes(m_home + QStringLiteral("/vlt")), QByteArray("the user's own file named vlt"));
        // Only the cleaning of the folder is skipped; the rest of phase 2 is still done.
        QVERIFY(!QFile::exists(desktopFile()));
    }

    // After phase 1 the copies act by the name they were started under, vlt or tabrelay. The steps
    // share the record files, so each step removes what it wrote before the next one starts.
    void copiesStandInForThePreviousPrograms()
    {
        QCOMPARE(runDirect(bridge(), switching(Vlt5Bridge::Phase1)).exitCode, 0);
        const QString vlt = m_f + QStringLiteral("/vlt");
        const QString host = m_f + QStringLiteral("/tabrelay");
        const QString file = m_home + QStringLiteral("/Incoming/a file.torrent");

        // Forwarded to the current vlt, started as the user.
        QCOMPARE(runDirect(vlt, {QStringLiteral("-MINIMIZED"), file, QString()}).exitCode, 0);
        // The current vlt must run as the user: 65534 from SUDO_UID in a run as root, otherwise
        // the user of this test.
        const QByteArray user = geteuid() == 0 ? "65534" : QByteArray::number(geteuid());
        // The old -MINIMIZED becomes --hidden, the path with a space stays one argument and the
        // empty argument is dropped. The copy may end before vlt has written its record, hence the
        // wait.
        QTRY_COMPARE_WITH_TIMEOUT(record("vlt"), "start uid=" + user + "\n[--hidden]\n[" + file.toUtf8() + "]\n", 10000);
        QCOMPARE(record("zenity"), QByteArray("<missing>"));

        // The previous program's lock is held: no arguments ask for its window
        // (none exists here), arguments get the notice.
        {
            // This process holds the lock in place of a running previous program. It is released
            // at the end of the block, and the later steps need it free.
            omxLinuxNamedMutex lock(QString::fromLatin1(Vlt5Bridge::PreviousMutexName), true);
            QVERIFY(lock.isCreated());
            QCOMPARE(runDirect(vlt, {}).exitCode, 0);
            QCOMPARE(record("zenity"), QByteArray("<missing>"));
            QCOMPARE(runDirect(vlt, {QStringLiteral("http://a.example/f")}).exitCode, 0);
            QCOMPARE(record("zenity"), QByteArray("--info|--title=Veltrane|--no-markup|--text=Veltrane was updated.\n\n"
                                                  "Please restart Veltrane, and then restart your web browser to "
                                                  "finish updates.|\n"));
        }
        // The scripts append, so an old record would mix with the next step's.
        QFile::remove(m_records + QStringLiteral("/zenity"));
        QFile::remove(m_records + QStringLiteral("/vlt"));

        // tabrelay while the current vlt runs: the notice, nothing started.
        QProcess running;
        running.setProcessEnvironment(m_env);
        // Started directly and not through a copy, so its record below shows this test's own user
        // id even as root.
        running.start(m_current + QStringLiteral("/vlt"), {QStringLiteral("--linger")});
        QVERIFY(running.waitForStarted());
        // The record stops starting with < once the file exists, which shows that the lingering
        // vlt is up.
        QTRY_VERIFY(!record("vlt").startsWith('<'));
        QCOMPARE(runDirect(host, {QStringLiteral("chrome-extension://abc/")}).exitCode, 0);
        QVERIFY(record("zenity").startsWith("--info|"));
        // Gives a wrongly started second vlt time to write its record before the check that there
        // is only the first.
        QTest::qWait(300);
        QCOMPARE(record("vlt"), "start uid=" + QByteArray::number(geteuid()) + "\n[--linger]\n");
        // It must be gone before the next step, which expects the copy to start the current vlt
        // itself.
        running.kill();
        running.waitForFinished();
        QFile::remove(m_records + QStringLiteral("/zenity"));
        QFile::remove(m_records + QStringLiteral("/vlt"));

        // Started by a program named tabrelay: the notice, then the current vlt alone.
        const QString parent = at(QStringLiteral("browser/tabrelay"));
        QDir().mkpath(QFileInfo(parent).path());
        // A shell under the name tabrelay becomes the parent of the copy, as a browser's helper
        // would be.
        QVERIFY(QFile::copy(QStringLiteral("/bin/sh"), parent));
        // The closing true keeps the shell from replacing itself with its last command; without it
        // the copy might have no parent named tabrelay.
        QCOMPARE(runDirect(parent, {QStringLiteral("-c"), QStringLiteral("\"$0\" \"$@\"; true"), vlt, QStringLiteral("x")}).exitCode, 0);
        QVERIFY(record("zenity").startsWith("--info|"));
        // The record ends after the user id: the argument x was not passed on.
        QTRY_COMPARE_WITH_TIMEOUT(record("vlt"), "start uid=" + user + "\n", 10000);
        QFile::remove(m_records + QStringLiteral("/zenity"));
        QFile::remove(m_records + QStringLiteral("/vlt"));

        // Another name, or no current installation: nothing, exit 0.
        const QString other = m_f + QStringLiteral("/vlt-old");
        QVERIFY(QFile::copy(bridge(), other));
        QCOMPARE(runDirect(other, {QStringLiteral("x")}).exitCode, 0);
        // Moved away, not deleted, because the failed launch below needs a registered current
        // installation again.
        QVERIFY(QFile::rename(registration(Vlt5Bridge::CurrentInstallerId), at(QStringLiteral("saved.ini"))));
        QCOMPARE(runDirect(vlt, {QStringLiteral("x")}).exitCode, 0);
        QCOMPARE(runDirect(host, {}).exitCode, 0);
        QTest::qWait(300);
        QCOMPARE(record("vlt"), QByteArray("<missing>"));
        QCOMPARE(record("zenity"), QByteArray("<missing>"));
        QVERIFY(QFile::rename(at(QStringLiteral("saved.ini")), registration(Vlt5Bridge::CurrentInstallerId)));

        // A failed launch: the error, then the product's page.
        QVERIFY(QFile::setPermissions(m_current + QStringLiteral("/vlt"), QFileDevice::ReadOwner));
        const auto failed = runDirect(vlt, {QStringLiteral("x")});
        QCOMPARE(failed.exitCode, 0);
        QCOMPARE(record("zenity"), QByteArray("--error|--title=Veltrane|--no-markup|--text=Failed to launch. Please reinstall.|\n"));
        QCOMPARE(record("xdg-open"), QByteArray("https://www.veltrane.example/?source=vlt5bridge|\n"));
    }

    // As root with neither SUDO_UID nor PKEXEC_UID there is no user to start
    // Veltrane as: said on the error output; no vlt, no box, no browser as root.
    void rootWithoutAUserStartsNothing()
    {
        if (geteuid() != 0)
            QSKIP("needs root: the bridge starts vlt as the user when not root");
        QCOMPARE(runDirect(bridge(), switching(Vlt5Bridge::Phase1)).exitCode, 0);
        // init() sets SUDO_UID for a run as root, so it has to be taken out again here.
        m_env.remove(QStringLiteral("SUDO_UID"));
        m_env.remove(QStringLiteral("PKEXEC_UID"));
        for (const QStringList& arguments : {QStringList{QStringLiteral("http://a.example/f")}, QStringList{}}) {
            const auto run = runDirect(m_f + QStringLiteral("/vlt"), arguments);
            QCOMPARE(run.exitCode, 0);
            QVERIFY2(run.err.contains("Running as root without SUDO_UID or PKEXEC_UID: Veltrane is not started."),
                     run.err.constData());
        }
        // Time for an unwanted program to write its record; without it the three checks could pass
        // too early.
        QTest::qWait(300);
        QCOMPARE(record("vlt"), QByteArray("<missing>"));
        QCOMPARE(record("zenity"), QByteArray("<missing>"));
        QCOMPARE(record("xdg-open"), QByteArray("<missing>"));
    }

    // Its copies run from another folder: nothing of the build folder is needed.
    void runsAlone()
    {
        const QString alone = at(QStringLiteral("empty/vlt5bridge"));
        QDir().mkpath(QFileInfo(alone).path());
        QVERIFY(QFile::copy(bridge(), alone));
        QProcess readelf;
        // Lists the libraries the program asks for and any search path stored in it, without
        // running it.
        readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), alone});
        QVERIFY(readelf.waitForFinished());
        const QByteArray dynamic = readelf.readAllStandardOutput();
        QVERIFY(dynamic.contains("NEEDED"));
        const QString binDir = QFileInfo(bridge()).path();
        // A search path into the build folder would show here and would make the copy depend on
        // that folder.
        QVERIFY2(!dynamic.contains(binDir.toUtf8()), dynamic.constData());
        for (const QByteArray& line : dynamic.split('\n')) {
            if (!line.contains("(NEEDED)"))
                continue;
            // Takes the text between the brackets: a line ending in [libm.so.6] gives libm.so.6.
            const QByteArray name = line.mid(line.indexOf('[') + 1, line.indexOf(']') - line.indexOf('[') - 1);
            // A library that also lies beside the built helper would be missing where the copies
            // run.
            QVERIFY2(!QFile::exists(binDir + QLatin1Char('/') + QString::fromUtf8(name)), name.constData());
            // A sanitized build also needs the sanitizers' run-time, a system library too.
            QVERIFY2(name.startsWith("libc.") || name.startsWith("libm.") || name.startsWith("libstdc++.")
                         || name.startsWith("libgcc_s.") || name.startsWith("libQt6Core.")
                         || name.startsWith("libasan.") || name.startsWith("libubsan.") || name.startsWith("libtsan."),
                     name.constData());
        }
        QProcessEnvironment bare = m_env;
        // With this variable set, a library could still be found in a folder that users do not
        // have on their search path.
        bare.remove(QStringLiteral("LD_LIBRARY_PATH"));
        m_env = bare;
        // The two exit codes, 0 with no arguments and 1 for the marker alone, come from the
        // helper's own code, so the loader found all it needed.
        QCOMPARE(runDirect(alone, {}).exitCode, 0);
        QCOMPARE(runDirect(alone, {QString::fromLatin1(Vlt5Bridge::Marker)}).exitCode, 1);
    }
};

QTEST_MAIN(TestE2eVlt5Bridge)
#include "tst_e2evlt5bridge.moc"
