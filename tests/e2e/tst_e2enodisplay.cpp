// Each program started from a shell with no desktop session: no X or Wayland
// display, no session bus. What the command line asks is answered or refused
// with an exit code; none ends by a signal.
#include <QtTest>

#include <QProcess>

#include "appimportermarker.h"
#include "e2euser.h"
#include "qt/admintasksprocessor/admintasksserverpath.h"
#include "vlt5bridgeconstants.h"

namespace {

// Keeps the end and the exit status apart, so that a test can tell a program that hung from one
// that a signal ended.
struct NoDisplayRun
{
    bool ended = false;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int exitCode = -1;
    QByteArray err;
};

// A temporary home without a desktop, and the way to start programs in it. The folder is deleted
// with the object, so it has to outlive each process started through it.
class NoDesktopHome
{
public:
    NoDesktopHome()
    {
        for (const char* sub : {".local/share", ".config", ".cache", "run", "tmp"})
            QDir().mkpath(m_home.filePath(QString::fromLatin1(sub)));
        QFile::setPermissions(m_home.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The admin service as an installation holds it: its adminsvc.ini names a socket folder in this home.
        const QFileInfo built(E2eUser::program(QStringLiteral("adminsvc")));
        const QString program = path(QStringLiteral("adminsvc-program"));
        QDir().mkpath(program);
        // Copied, not linked: Linux resolves a link when it starts a program, so one that asks for
        // its own folder would be told the build folder, where this ini is not. The libraries can
        // be links, as they are only looked up by name.
        QFile::copy(built.absoluteFilePath(), program + QStringLiteral("/adminsvc"));
        for (const QString& library : QDir(built.path()).entryList({QStringLiteral("*.so*")}, QDir::Files))
            QFile::link(built.path() + QLatin1Char('/') + library, program + QLatin1Char('/') + library);
        QFile ini(program + QStringLiteral("/adminsvc.ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[General]\nsocketFolder=" + QFile::encodeName(path(QStringLiteral("admin"))) + "\n");
    }

    QString path(const QString& name) const { return m_home.filePath(name); }
    void setDisplay(const QString& display) { m_display = display; }

    // Built anew for each start, so a display set by setDisplay() counts for the starts after it.
    // The caller's own display never gets through, because DISPLAY is removed first and comes back
    // only with the name set here.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // ctest's own platform choice (offscreen) would hide the fault.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral(".local/share")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral(".cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("run")));
        env.insert(QStringLiteral("TMPDIR"), path(QStringLiteral("tmp")));
        if (!m_display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), m_display);
        return env;
    }

    // Only starts the process, for callers that need it to stay alive. "adminsvc" is taken from
    // the copy made in the constructor, the other programs from where they were built.
    void startIn(QProcess& process, const QString& program, const QStringList& arguments) const
    {
        process.setProcessEnvironment(environment());
        process.start(program == QLatin1String("adminsvc") ? path(QStringLiteral("adminsvc-program/adminsvc"))
                                                            : E2eUser::program(program),
                      arguments);
    }

    NoDisplayRun run(const QString& program, const QStringList& arguments) const
    {
        QProcess process;
        startIn(process, program, arguments);
        // Gives the program the end of its input at once. The browser's host reads until then and
        // would otherwise sit out the whole minute.
        process.closeWriteChannel();
        NoDisplayRun result;
        // False after a timeout and also when the program could not start. After a timeout the
        // program is killed and waited for, so the status read below is final; the kill shows
        // there as CrashExit, while `ended` stays false.
        result.ended = process.waitForFinished(60000);
        if (!result.ended)
            process.kill(), process.waitForFinished(5000);
        result.status = process.exitStatus();
        result.exitCode = process.exitCode();
        result.err = process.readAllStandardError();
        return result;
    }

private:
    QTemporaryDir m_home;
    QString m_display;
};

} // namespace

// Each row gets a home of its own, so a lock, socket or dump from one cannot influence another.
class TestE2eNoDisplay : public QObject
{
    Q_OBJECT
private slots:
    void commandLineWithoutADesktop_data();
    void commandLineWithoutADesktop();
    void crashReporterKeepsTheDumpWithoutADisplay_data();
    void crashReporterKeepsTheDumpWithoutADisplay();
    void adminServiceIgnoresItsArguments();
};

void TestE2eNoDisplay::commandLineWithoutADesktop_data()
{
    const QString migratorMarker = QString::fromLatin1(AppImporterMarker);
    const QString bridgeMarker = QString::fromLatin1(Vlt5Bridge::Marker);
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("vlt --help") << "vlt" << QStringList{"--help"} << 0;
    QTest::newRow("vlt bad option") << "vlt" << QStringList{"--bogus"} << 2;
    // The reporter has no help: both lack its required options.
    QTest::newRow("faultsender --help") << "faultsender" << QStringList{"--help"} << 1;
    QTest::newRow("faultsender bad option") << "faultsender" << QStringList{"--bogus", "x"} << 1;
    // Without the caller's marker nothing runs.
    QTest::newRow("migrator --help") << "migrator" << QStringList{"--help"} << 2;
    // The marker is accepted here, but the new home has no old data to import, hence 1 and not 2.
    QTest::newRow("migrator bad option, marker") << "migrator" << QStringList{"--bogus", migratorMarker} << 1;
    // With its marker and no phase the switch helper refuses; without the
    // marker it would hand the start on to vlt.
    QTest::newRow("vlt5bridge bad option, marker") << "vlt5bridge" << QStringList{bridgeMarker, "--bogus"} << 1;
    // The browser's host reads messages until its input ends.
    QTest::newRow("browserhost --help") << "browserhost" << QStringList{"--help"} << 0;
    // Both rows end with 0 because run() closes the input straight away, not because of the
    // arguments.
    QTest::newRow("browserhost bad option") << "browserhost" << QStringList{"--bogus"} << 0;
}

void TestE2eNoDisplay::commandLineWithoutADesktop()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    const NoDesktopHome home;
    const NoDisplayRun result = home.run(program, arguments);
    QVERIFY2(result.ended, result.err.constData());
    QVERIFY2(result.status == QProcess::NormalExit, result.err.constData());
    // The program's error text is inserted last, so a percent sign followed by a digit in it is
    // not taken for a placeholder.
    QVERIFY2(result.exitCode == exitCode,
             qPrintable(QStringLiteral("exit code %1: %2").arg(result.exitCode).arg(QString::fromLocal8Bit(result.err))));
}

void TestE2eNoDisplay::crashReporterKeepsTheDumpWithoutADisplay_data()
{
    QTest::addColumn<QString>("display");
    // An empty name makes the test skip setDisplay(), and DISPLAY stays unset.
    QTest::newRow("none named") << QString();
    // Named, but no server answers there: Qt's own start fails.
    QTest::newRow("a display that does not answer") << QStringLiteral(":987");
}

void TestE2eNoDisplay::crashReporterKeepsTheDumpWithoutADisplay()
{
    QFETCH(QString, display);
    NoDesktopHome home;
    if (!display.isEmpty())
        home.setDisplay(display);
    const QString dump = home.path(QStringLiteral("tmp/crash-1.dmp"));
    QFile file(dump);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("minidump");
    // Closed before the start, so that the reporter finds the whole dump on disk.
    file.close();
    // All the required options are given, so the refusal can't come from a missing one. The
    // address is on this machine, so no report would leave it even if sending were tried.
    const NoDisplayRun result = home.run(
        QStringLiteral("faultsender"),
        {"--dumpPath", dump, "--url", "http://127.0.0.1:9/dump.php", "--appName", "Veltrane", "--appVersion", "6.2",
         "--appPlatform", "x64", "--os", "Linux"});
    QVERIFY(result.ended);
    QVERIFY2(result.status == QProcess::NormalExit, result.err.constData());
    QCOMPARE(result.exitCode, 1);
    // Exit code 1 also stands for missing options, so the message has to name the reason. It must
    // give the dump's path as well, since that is how the user finds the file that was kept.
    QVERIFY2(result.err.contains("no display") && result.err.contains(QFile::encodeName(dump)), result.err.constData());
    QVERIFY(QFileInfo::exists(dump));
}

void TestE2eNoDisplay::adminServiceIgnoresItsArguments()
{
    // Declared before the process, so it is destroyed after it and the service never loses its
    // folder while running.
    const NoDesktopHome home;
    QProcess service;
    // The service's output goes straight to the test's own, so no pipe that nobody reads can fill
    // up and block it.
    service.setProcessChannelMode(QProcess::ForwardedChannels);
    home.startIn(service, QStringLiteral("adminsvc"), {QStringLiteral("--bogus")});
    QVERIFY(service.waitForStarted());
    const QString socket = home.path(QStringLiteral("admin/%1").arg(QString::fromLatin1(AdminTasksServerPath::serverName)));
    // Also stops waiting when the service ends early, so such a failure shows at once in the next
    // check and not after 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket) || service.state() == QProcess::NotRunning, 30000);
    QCOMPARE(service.state(), QProcess::Running);
    // A second start, asked for its help, finds the first holding the lock.
    const NoDisplayRun second = home.run(QStringLiteral("adminsvc"), {QStringLiteral("--help")});
    QVERIFY(second.ended);
    QCOMPARE(second.status, QProcess::NormalExit);
    QCOMPARE(second.exitCode, 0);
    // The second start must leave the first one untouched.
    QCOMPARE(service.state(), QProcess::Running);
    service.terminate();
    // A service that ignores the polite request for ten seconds is killed, so none is left behind
    // after the test.
    if (!service.waitForFinished(10000)) {
        service.kill();
        service.waitForFinished(5000);
    }
}

// The test program itself must start without a display too, which a QCoreApplication allows.
QTEST_GUILESS_MAIN(TestE2eNoDisplay)
#include "tst_e2enodisplay.moc"
