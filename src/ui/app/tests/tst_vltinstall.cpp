/*
 * Runs a copy of the real vlt with --install, --uninstall and --hidden inside a temporary home and
 * checks what each run leaves there: the autostart entry, the calls of a fake xdg-open, the stored
 * values and the log. The helper prepares the folders, the script and the environment before the
 * first start; a test then adds its own files, runs vlt and reads the results from disk. Runs
 * within one test share a home, so their order matters, while separate tests share nothing. The
 * browser test starts no vlt and calls the opening function in this process.
 */
#include "loopbackservicesaddress.h"
#include <QDirIterator>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "core/appinstallmanager.h"
#include "processsignal.h"
#include "qt/db/sqlstreamblob.h"

namespace {
// A copy of vlt in a folder whose name holds a space, for one user in a
// temporary home, with a fake xdg-open first on PATH that records its calls.
class InstalledVlt
{
public:
    InstalledVlt()
    {
        QDir().mkpath(programDir());
        // QFile::copy creates no folders, so the mkpath above has to come first. A copy, not the
        // build's own binary, lets the tests put portabledata, lib and migrator beside it.
        QFile::copy(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("../bin/vlt"), program());
        QDir().mkpath(m_home.filePath("fake"));
        const QString xdgOpen = m_home.filePath("fake/xdg-open");
        QFile script(xdgOpen);
        // A call with the single address U is recorded as "1|U|" on its own line, because printf
        // repeats its format for the count and for each argument. An address split at a space
        // would show a larger count. QString::arg fills both %1 and leaves printf's %s alone.
        if (script.open(QIODevice::WriteOnly))
            script.write(QString("#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" >> '%1'\necho >> '%1'\n")
                             .arg(m_home.filePath("xdg-open.log"))
                             .toUtf8());
        script.close();
        QFile::setPermissions(xdgOpen, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(m_home.filePath("run"));
        // The XDG rules want a runtime folder that only its owner can enter, and Qt checks the
        // permissions.
        QFile::setPermissions(m_home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        m_env = QProcessEnvironment::systemEnvironment();
        // Home and every XDG folder below point into the temporary home, so a run cannot read or
        // change the real user's settings.
        m_env.insert("HOME", m_home.path());
        m_env.insert("XDG_RUNTIME_DIR", m_home.filePath("run"));
        m_env.insert("XDG_DATA_HOME", m_home.filePath("data"));
        m_env.insert("XDG_CONFIG_HOME", m_home.filePath("config"));
        m_env.insert("XDG_CACHE_HOME", m_home.filePath("cache"));
        // The crash handler's dumps folder goes with the home.
        QDir().mkpath(m_home.filePath("tmp"));
        m_env.insert("TMPDIR", m_home.filePath("tmp"));
        // The fake folder goes first so that a lookup by name finds its xdg-open before the
        // system's; the rest of PATH stays usable.
        m_env.insert("PATH", m_home.filePath("fake") + ":" + m_env.value("PATH"));
        // The copy finds the build's libraries here rather than beside itself.
        m_env.insert("LD_LIBRARY_PATH", QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("../bin"));
        // The tests expect the opened pages to begin with this address, so it must be in the
        // settings before the first start.
        LoopbackServicesAddress::writeSetting(m_home.filePath("data/Ombrix/Veltrane/settings.ini"), "http://127.0.0.1:9/");
    }

    QString programDir() const { return m_home.filePath("my apps/bin"); }
    QString program() const { return programDir() + "/vlt"; }
    QString autostartEntry() const { return m_home.filePath("config/autostart/vlt.desktop"); }
    QString systemIni() const { return m_home.filePath("config/Ombrix/Veltrane.conf"); }
    QString home() const { return m_home.path(); }

    // A stand-in for the importer beside vlt: records its arguments, exits 7.
    void addImporter() const
    {
        // The script has to be in place before the start that should find it. Exit code 7 cannot
        // be mistaken for plain success when the log is checked.
        const QString path = programDir() + "/migrator";
        QFile script(path);
        if (script.open(QIODevice::WriteOnly))
            script.write(QString("#!/bin/sh\necho \"$@\" >> '%1'\nexit 7\n").arg(m_home.filePath("migrator.log")).toUtf8());
        script.close();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Every log line vlt wrote under the folder.
    static QString logText(const QString& folder)
    {
        // The iterator gives no fixed file order, so the joined text is good for counting lines
        // but not for their order across files. A folder without logs gives an empty text, which
        // lets a caller poll before vlt has written anything.
        QString text;
        QDirIterator it(folder, {"*.txt"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            text += QString::fromUtf8(read(it.next()));
        return text;
    }

    // A value of the misc data table in the first db.sqlite under the folder.
    static QVariant miscValue(const QString& folder, const QString& name)
    {
        // Without a database, or without a row of that name, the result is an invalid QVariant.
        QDirIterator it(folder, {"db.sqlite"}, QDir::Files, QDirIterator::Subdirectories);
        if (!it.hasNext())
            return QVariant();
        const QString file = it.next();
        QVariant value;
        {
            // The connection and the query live in an inner block because removeDatabase must be
            // called when no object uses the connection any more. The removal in turn frees the
            // fixed name for the next call.
            auto db = QSqlDatabase::addDatabase("QSQLITE", "miscvalue");
            db.setDatabaseName(file);
            QSqlQuery query(db);
            if (db.open() && query.prepare("SELECT Value FROM miscData WHERE Name=:name")) {
                query.bindValue(":name", name);
                if (query.exec() && query.next())
                    value = SqlStreamBlob::toVariant(query.value(0).toByteArray());
            }
        }
        QSqlDatabase::removeDatabase("miscvalue");
        return value;
    }

    // Returns without waiting for the program. The caller owns the process, and dropping the
    // pointer while vlt still runs kills it.
    std::unique_ptr<QProcess> start(const QStringList& arguments) const
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(m_env);
        process->setWorkingDirectory(m_home.path());
        process->start(program(), arguments);
        return process;
    }

    // Gives vlt's own exit code, -1 after a crash, and -2 when it did not start or did not end
    // within 60 seconds. Neither negative value can pass for the 0 the tests expect.
    int run(const QString& option) const
    {
        const auto process = start({option});
        if (!process->waitForFinished(60000)) {
            process->kill();
            // The killed process is waited for, so it is gone before the QProcess and the home
            // are.
            process->waitForFinished();
            return -2;
        }
        return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    }

    // One line per call: the argument count, then each argument.
    QStringList xdgOpenCalls() const
    {
        // The script creates the log on its first call, so no file means no call, and the list is
        // empty.
        QFile log(m_home.filePath("xdg-open.log"));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // An unreadable or missing file reads as empty; where absence matters, the tests ask
    // QFile::exists instead.
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    // The folder and all it holds are removed with this object, so a started vlt should have ended
    // by then.
    QTemporaryDir m_home;
    QProcessEnvironment m_env;
};
} // namespace

class TstVltInstall : public QObject
{
    Q_OBJECT

private slots:
    // The number of xdg-open calls follows the runs on one home: 1 after the first install, still
    // 1 after the repeated ones, 2 after the uninstall and 3 after the new install.
    void installThenUninstall()
    {
        InstalledVlt vlt;
        QCOMPARE(vlt.run("--install"), 0);
        // The program's path holds a space, so the entry must quote it, or a desktop would cut the
        // command at "my". The newlines on both sides pin the whole line.
        QVERIFY(VltInstallEntry(vlt).contains("\nExec=\"" + vlt.program().toUtf8() + "\" --hidden\n"));
        QStringList calls = vlt.xdgOpenCalls();
        QCOMPARE(calls.size(), 1);
        QVERIFY2(calls[0].startsWith("1|http://127.0.0.1:9/afterinstall.html?uuid="), qPrintable(calls[0]));
        QVERIFY(calls[0].contains("&version="));

        // Installed already: autorun stays as it is and the page is not opened again.
        const QByteArray entry = VltInstallEntry(vlt);
        QCOMPARE(vlt.run("--install"), 0);
        QCOMPARE(VltInstallEntry(vlt), entry);
        QCOMPARE(vlt.xdgOpenCalls().size(), 1);
        // Removing the entry plays a user who switched autorun off; a repeated install must not
        // bring it back.
        QFile::remove(vlt.autostartEntry());
        QCOMPARE(vlt.run("--install"), 0);
        QVERIFY(!QFile::exists(vlt.autostartEntry()));
        QCOMPARE(vlt.xdgOpenCalls().size(), 1);

        QCOMPARE(vlt.run("--install"), 0);
        QCOMPARE(vlt.run("--uninstall"), 0);
        QVERIFY(!QFile::exists(vlt.autostartEntry()));
        // A missing key would read as an empty string, so "0" shows that the uninstall wrote it.
        QCOMPARE(QSettings(vlt.systemIni(), QSettings::IniFormat).value("Debug/DownloadsListState").toString(),
                 QString("0"));
        calls = vlt.xdgOpenCalls();
        QCOMPARE(calls.size(), 2);
        QVERIFY2(calls[1].startsWith("1|http://127.0.0.1:9/uninstall.htm?uuid="), qPrintable(calls[1]));

        // Installing again switches autorun on and opens the after-install page.
        QCOMPARE(vlt.run("--install"), 0);
        QVERIFY(QFile::exists(vlt.autostartEntry()));
        QCOMPARE(vlt.xdgOpenCalls().size(), 3);
    }

    void portableCopyTouchesNothingOutside()
    {
        InstalledVlt vlt;
        QVERIFY(QDir().mkpath(vlt.programDir() + "/portabledata"));
        // A portable copy keeps its settings beside it, the services' address too.
        QVERIFY(QDir(vlt.home() + "/data/Ombrix").removeRecursively());
        LoopbackServicesAddress::writeSetting(vlt.programDir() + "/portabledata/settings.ini", "http://127.0.0.1:9/");
        QCOMPARE(vlt.run("--install"), 0);
        QVERIFY(!QFile::exists(vlt.autostartEntry()));
        QVERIFY(vlt.xdgOpenCalls().isEmpty());
        // The stored flag shows that the install did its work, although nothing outside the
        // program folder changed.
        QCOMPARE(InstalledVlt::miscValue(vlt.programDir() + "/portabledata", "appInstalled"), QVariant(true));
        QCOMPARE(vlt.run("--uninstall"), 0);
        QVERIFY(vlt.xdgOpenCalls().isEmpty());
        QVERIFY(!QFile::exists(vlt.systemIni()));
        QCOMPARE(InstalledVlt::miscValue(vlt.programDir() + "/portabledata", "appInstalled"), QVariant(false));
        // Nothing of the user's own data folder either.
        QVERIFY(!QFileInfo::exists(vlt.home() + "/data/Ombrix"));
    }

    // A portable copy removes the files an update left beside it once per
    // version, and marks that in its own task bit.
    void portableCopyRemovesHotReplacedFilesOnce()
    {
        InstalledVlt vlt;
        const QString data = vlt.programDir() + "/portabledata";
        QVERIFY(QDir().mkpath(data));
        QVERIFY(QDir().mkpath(vlt.programDir() + "/lib"));
        // One file lies beside the program and one in lib, so both folders are covered; the
        // library without the prefix must survive.
        const QStringList left{vlt.programDir() + "/hotreplaced_vlt", vlt.programDir() + "/lib/hotreplaced_a.so"};
        const QString kept = vlt.programDir() + "/lib/a.so";
        const auto write = [](const QString& path) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
        };
        for (const QString& path : left + QStringList{kept})
            QVERIFY(write(path));

        // The argument is the total of start lines in all logs so far, not in this run alone: the
        // first run waits for 1, the second for 2.
        const auto runOnce = [&](int started) {
            const auto process = vlt.start({"--hidden"});
            const bool ready = QTest::qWaitFor(
                [&] { return InstalledVlt::logText(data).count("[AppModule]: all modules started") == started; },
                60000);
            // The clean-up runs on the program folder's file thread.
            QTest::qWait(300);
            // The signal is sent even when the start was not seen, so the process still ends and
            // the lambda returns false. Waiting for the exit also means the database is read only
            // after vlt has closed.
            signalChild(*process, SIGTERM);
            return ready && process->waitForFinished(30000) && process->exitCode() == 0;
        };
        QVERIFY(runOnce(1));
        for (const QString& path : left)
            QVERIFY2(!QFile::exists(path), qPrintable(path));
        QVERIFY(QFile::exists(kept));
        const qint64 tasks = InstalledVlt::miscValue(data, "thisVersionTasksPerformed").toLongLong();
        // Bit 0x8 must be set and 0x100 clear; the other bits are not looked at. A missing value
        // converts to 0 and fails here.
        QVERIFY(tasks & 0x8);
        QVERIFY(!(tasks & 0x100));

        // Done for this version: a file left later stays.
        QVERIFY(write(left.first()));
        QVERIFY(runOnce(2));
        QVERIFY(QFile::exists(left.first()));
    }

    // The importer beside vlt runs once, with its marker, and its end is logged.
    void importerRunsOnceAndItsEndIsLogged()
    {
        InstalledVlt vlt;
        vlt.addImporter();
        QCOMPARE(vlt.run("--install"), 0);
        QCOMPARE(vlt.run("--install"), 0);
        // The whole file is compared, so one line proves one call in two installs, with the marker
        // as its only argument.
        QCOMPARE(QString::fromUtf8(InstalledVlt::read(vlt.home() + "/migrator.log")),
                 QString("5E2A0C3F9B7D41A68C0E2F4B6D8A1C3E\n"));
        const QString log = InstalledVlt::logText(vlt.home() + "/data/Ombrix/Veltrane/logs");
        QCOMPARE(log.count("[App]: importer ended, exit status 0, exit code 7"), 1);
    }

    void browserOpensOnlyWebSchemesAndReportsFailure()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("calls.log");
        const QString xdgOpen = dir.filePath("xdg-open");
        QFile script(xdgOpen);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // Records its arguments; fails for addresses that name "broken".
        script.write(QString("#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" >> '%1'\necho >> '%1'\n"
                             "case \"$1\" in *broken*) exit 4;; esac\n").arg(log).toUtf8());
        script.close();
        QFile::setPermissions(xdgOpen, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        // The function under test runs in this process, so the process's own PATH has to lead to
        // the fake; the saved value is put back after the calls.
        qputenv("PATH", dir.path().toUtf8() + ":" + path);

        // The scheme is accepted in upper case, and the space and semicolon must reach xdg-open
        // inside one argument, not as shell syntax.
        QVERIFY(openUrlInDefaultWebBrowser("HTTPS://a.example/x y;rm -rf"));
        QVERIFY(openUrlInDefaultWebBrowser("ftp://a.example/f"));
        QVERIFY(!openUrlInDefaultWebBrowser("http://a.example/broken"));
        QVERIFY(!openUrlInDefaultWebBrowser("file:///etc/passwd"));
        QVERIFY(!openUrlInDefaultWebBrowser("javascript:alert(1)"));
        qputenv("PATH", path);

        // Five calls leave three records: the broken address was handed over and failed there,
        // while file: and javascript: were refused before xdg-open was started.
        QCOMPARE(QString::fromUtf8(InstalledVlt::read(log)).split('\n', Qt::SkipEmptyParts),
                 (QStringList{"1|HTTPS://a.example/x y;rm -rf|", "1|ftp://a.example/f|", "1|http://a.example/broken|"}));
    }

private:
    static QByteArray VltInstallEntry(const InstalledVlt& vlt) { return InstalledVlt::read(vlt.autostartEntry()); }
};

QTEST_GUILESS_MAIN(TstVltInstall)
#include "tst_vltinstall.moc"
