// The decisions of one run, with the registrations and folders on a real
// temporary disk and processes, messages, starts and time recorded.
#include "bridgefakes.h"
#include "vlt5bridgeconstants.h"
#include "vlt5bridgeprogram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// Creates missing parent folders and replaces existing contents. A failed QVERIFY returns from
// this helper only; the calling test goes on, though it is marked as failed.
void putFile(const QString& path, const QByteArray& contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

// Names directly inside the folder, hidden ones included, sorted so that they can be compared with
// a fixed list. Contents of subfolders are not shown.
QStringList listing(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}
} // namespace

class TestVlt5BridgeProgram : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so that init() can replace it, giving each test function and data row an
    // empty folder and deleting the one before.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_previous; // F
    QString m_current;
    QString m_userConfig;
    BusyBridgeFiles m_files;
    FakeBridgeProcesses m_processes;
    RecordingBridgeNotifier m_notifier;
    RecordingBridgeLauncher m_launcher;
    FakeBridgeClock m_clock;

    QString path(const QString& name) const { return QFileInfo(m_dir->filePath(name)).absoluteFilePath(); }
    QString registration(const char* id) const
    {
        return m_userConfig + QStringLiteral("/Ombrix/uninstall/") + QLatin1String(id) + QStringLiteral("_is1.ini");
    }
    // Writes the folder exactly as given, which lets tests register a trailing slash, a relative
    // path or one with "..".
    void registerPrevious(const QString& folder)
    {
        putFile(registration(Vlt5Bridge::PreviousInstallerId), "AppPath=" + folder.toUtf8() + "\n");
    }
    void registerCurrent()
    {
        putFile(registration(Vlt5Bridge::CurrentInstallerId), "AppPath=" + m_current.toUtf8() + "\n");
    }
    // Builds a new program for each run over the same fakes. Recorded events, launches and waits
    // therefore add up over several runs in one test, until the test clears them.
    int run(const QList<QByteArray>& arguments)
    {
        Vlt5BridgeServices services{&m_files, &m_processes, &m_notifier, &m_launcher, &m_clock};
        return Vlt5BridgeProgram(services).run(arguments);
    }
    // A complete switching call: the program's own path, then the marker, then the phase.
    QList<QByteArray> switching(const char* phase) const
    {
        return {QFile::encodeName(m_processes.ownPath), Vlt5Bridge::Marker, phase};
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QDir().mkpath(path(QStringLiteral("home/.config")));
        m_userConfig = path(QStringLiteral("home/.config"));
        // The runs delete registrations, update files and desktop entries below these folders.
        // Redirecting them all into the temporary folder keeps the tests away from the real home.
        qputenv("HOME", path(QStringLiteral("home")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", m_userConfig.toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", path(QStringLiteral("etcxdg")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", path(QStringLiteral("home/.local/share")).toLocal8Bit());
        m_previous = path(QStringLiteral("v5"));
        m_current = path(QStringLiteral("v6"));
        // The texts differ from the helper's "bridge", so a test can tell from the contents
        // whether a file was replaced by a copy.
        putFile(m_previous + QStringLiteral("/vlt"), "old vlt");
        putFile(m_previous + QStringLiteral("/tabrelay"), "old tabrelay");
        putFile(m_previous + QStringLiteral("/lib/engine.so"), "e");
        putFile(m_current + QStringLiteral("/vlt5bridge"), "bridge");
        // New fakes also drop what a finished test left behind: the clock's onSleep and the
        // launcher's sharedLog may still refer to its local variables.
        m_files = BusyBridgeFiles();
        m_processes = FakeBridgeProcesses();
        m_processes.ownPath = m_current + QStringLiteral("/vlt5bridge");
        // The helper is process 100 and its parent 50 the installer, which is the process phase 2
        // waits for.
        m_processes.add(100, 50, m_processes.ownPath);
        m_processes.add(50, 1, QStringLiteral("/usr/lib/installer"));
        m_notifier = RecordingBridgeNotifier();
        m_launcher = RecordingBridgeLauncher();
        m_clock = FakeBridgeClock();
    }

    void refusedSwitches()
    {
        // The marker alone, and a phase without a registration.
        QCOMPARE(run({"x", Vlt5Bridge::Marker}), 1);
        QCOMPARE(run(switching(Vlt5Bridge::Phase2)), 1);
        registerPrevious(m_previous);
        // Now that the previous version is registered, the missing phase alone is reason enough to
        // refuse.
        QCOMPARE(run({"x", Vlt5Bridge::Marker}), 1);
        // The own folder inside F: nothing touched, the registration stays.
        m_processes.ownPath = m_previous + QStringLiteral("/lib/vlt5bridge");
        QCOMPARE(run(switching(Vlt5Bridge::Phase2)), 1);
        QCOMPARE(listing(m_previous), (QStringList{QStringLiteral("lib"), QStringLiteral("tabrelay"), QStringLiteral("vlt")}));
        QVERIFY(QFile::exists(registration(Vlt5Bridge::PreviousInstallerId)));
        QVERIFY(m_launcher.runs.isEmpty());
        // A sibling whose name begins with F's is elsewhere.
        QCOMPARE(Vlt5BridgeProgram::relationOf(m_previous + QStringLiteral("x"), m_previous),
                 Vlt5BridgeProgram::Relation::Elsewhere);
        // An empty folder, as from a missing registration, must not count as containing any path.
        QCOMPARE(Vlt5BridgeProgram::relationOf(m_previous, QString()), Vlt5BridgeProgram::Relation::Elsewhere);
    }

    void phase1PlacesCopies()
    {
        // The trailing slash must not matter: the names below are compared without it.
        registerPrevious(m_previous + QStringLiteral("/"));
        m_files.busy.insert(m_previous + QStringLiteral("/vlt"));
        // The later phase argument decides.
        QCOMPARE(run({"x", Vlt5Bridge::Phase2, Vlt5Bridge::Marker, Vlt5Bridge::Phase1}), 0);
        // The busy vlt is moved aside under a .bak name before the copy takes its place; tabrelay
        // is not busy and is replaced without leaving one.
        QCOMPARE(listing(m_previous), (QStringList{QStringLiteral("hotreplaced_vlt.0.bak"), QStringLiteral("lib"),
                                                   QStringLiteral("tabrelay"), QStringLiteral("vlt")}));
        QFile copy(m_previous + QStringLiteral("/tabrelay"));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("bridge"));
        // Phase 2 is refused without this registration, so phase 1 has to leave it in place.
        QVERIFY(QFile::exists(registration(Vlt5Bridge::PreviousInstallerId)));
    }

    void phase2ClearsAndWaits()
    {
        registerPrevious(m_previous);
        const QString busy = m_previous + QStringLiteral("/lib/engine.so");
        m_files.busy.insert(busy);
        putFile(path(QStringLiteral("home/.local/share/Veltrane/updates/u.bin")), "u");
        m_processes.mutexHeld = true;
        int sleepsWhileBusy = 0;
        // Stands in for another program letting go of the file: the third sleep frees it. The
        // counter goes on through the later sleeps too, without further effect.
        m_clock.onSleep = [&] {
            if (++sleepsWhileBusy == 3)
                m_files.busy.clear();
        };

        QCOMPARE(run(switching(Vlt5Bridge::Phase2)), 0);
        // The parent's handle is waited on once, with ParentWaitMs as the limit, and must then be
        // closed.
        QCOMPARE(m_processes.waits, (QList<QPair<int, int>>{{7, 60000}}));
        QCOMPARE(m_processes.closed, QList<int>{7});
        // The lib folder goes with its freed file, while the two program names that phase 1 fills
        // stay.
        QCOMPARE(listing(m_previous), (QStringList{QStringLiteral("tabrelay"), QStringLiteral("vlt")}));
        QVERIFY(!QFile::exists(registration(Vlt5Bridge::PreviousInstallerId)));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("home/.local/share/Veltrane/updates"))));
        // Three rounds freed the file; the lock then keeps the wait going until 60 s after t0.
        QCOMPARE(m_clock.sleeps.size(), 3 + 6);
        // The fake clock starts at 1000. Nine rounds of 7 s make 63 s, the first sum to reach 60;
        // eight would stop at 56. Hence six rounds after the three that freed the file.
        QVERIFY(m_clock.now - 1000.0 >= 60.0);
        QCOMPARE(m_launcher.runs.size(), 2);
        QVERIFY(m_notifier.events.isEmpty());
    }

    void phase2GivesUpOnBusyFiles()
    {
        registerPrevious(m_previous);
        m_files.busy.insert(m_previous + QStringLiteral("/lib/engine.so"));
        m_processes.list.clear(); // no parent found: no wait
        QCOMPARE(run(switching(Vlt5Bridge::Phase2)), 0);
        QVERIFY(m_processes.waits.isEmpty());
        // The file is never freed, so the first pass uses all of its 17 rounds of 7 s, 119 s in
        // total, and then gives up. No lock is held, so no further wait follows, and the run still
        // returns 0.
        QCOMPARE(m_clock.sleeps, QList<int>(17, 7000));
        // What could not be deleted remains under its moved-aside name, and lib stays because it
        // holds that file.
        QCOMPARE(listing(m_previous + QStringLiteral("/lib")), QStringList{QStringLiteral("hotreplaced_engine.so.0.bak")});
    }

    // F unsafe or the own folder: the leftovers go, F's files stay.
    void phase2LeavesFolder_data()
    {
        QTest::addColumn<QString>("appPath"); // "@" stands for the test's folder
        QTest::addColumn<QString>("checked");
        QTest::addColumn<bool>("ownFolder");
        QTest::newRow("own folder") << "@/v5" << "@/v5" << true;
        // The home is refused as a folder even though the test puts a file named vlt there.
        QTest::newRow("home") << "@/home" << "@/home" << false;
        // This folder exists only through the keep.txt written by the test, so nothing marks it as
        // an installation.
        QTest::newRow("without vlt and tabrelay") << "@/plain" << "@/plain" << false;
        QTest::newRow("relative") << "v5" << "@/v5" << false;
        // The path leads to the real v5 folder, yet it is refused for its form; v5 is checked to
        // show nothing was followed there.
        QTest::newRow("with ..") << "@/v5/../v5" << "@/v5" << false;
        QTest::newRow("root") << "/" << "@/v5" << false;
    }
    void phase2LeavesFolder()
    {
        QFETCH(QString, appPath);
        QFETCH(QString, checked);
        QFETCH(bool, ownFolder);
        const QString base = path(QStringLiteral("."));
        // The rows cannot contain the real path, because the data function runs before init() has
        // created the folder.
        appPath.replace(QLatin1Char('@'), base);
        checked.replace(QLatin1Char('@'), base);
        putFile(checked + QStringLiteral("/keep.txt"), "k");
        // Without this file the home row could pass merely because the folder holds neither
        // program, and would say nothing about the home itself.
        putFile(path(QStringLiteral("home/vlt")), "a file named vlt in the home");
        if (ownFolder)
            m_processes.ownPath = m_previous + QStringLiteral("/vlt5bridge");
        registerPrevious(appPath);
        // A leftover that phase 2 has to remove whatever happens to F. It is written before the
        // listing is taken, since it creates the Desktop folder in the home.
        putFile(path(QStringLiteral("home/Desktop/Veltrane 5.desktop")), "d");
        const QStringList before = listing(checked);
        // Phase 1 reports success but places no copies in such a folder.
        QCOMPARE(run(switching(Vlt5Bridge::Phase1)), 0);
        QCOMPARE(listing(checked), before);
        QCOMPARE(run(switching(Vlt5Bridge::Phase2)), 0);
        QStringList expected = before;
        expected.removeOne(QStringLiteral("Desktop")); // the home's desktop folder stays, its file goes
        if (checked.endsWith(QLatin1String("/home")))
            QCOMPARE(listing(checked), before);
        else
            QCOMPARE(listing(checked), expected);
        QVERIFY(!QFile::exists(path(QStringLiteral("home/Desktop/Veltrane 5.desktop"))));
        // Leaving the folder alone does not cut phase 2 short: its two starts still take place, as
        // in phase2ClearsAndWaits().
        QCOMPARE(m_launcher.runs.size(), 2);
    }

    // Each row gives the file name the helper runs under in F, its parent, which versions run and
    // the arguments, then the messages and launches expected. Launches are flattened into one
    // list, with V6 for the current vlt's path.
    void substitute_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<bool>("previousRunning");
        QTest::addColumn<bool>("currentRunning");
        QTest::addColumn<QList<QByteArray>>("arguments");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("launched");
        const QStringList none;
        const QStringList vltAlone{QStringLiteral("V6")};
        // Arguments are translated on the way: -MINIMIZED becomes --hidden, the path with a blank
        // passes unchanged and the empty argument is dropped.
        QTest::newRow("vlt forwards") << "vlt" << "/usr/bin/bash" << false << false
                                      << QList<QByteArray>{"-MINIMIZED", "/h/a b.txt", ""} << none
                                      << QStringList{QStringLiteral("V6"), QStringLiteral("--hidden"),
                                                     QStringLiteral("/h/a b.txt")};
        QTest::newRow("vlt, previous runs, no arguments")
            << "vlt" << "/usr/bin/bash" << true << false << QList<QByteArray>{} << QStringList{"activate"} << none;
        // With the previous program running, an argument turns the activation into a notice, and
        // nothing is launched.
        QTest::newRow("vlt, previous runs, arguments")
            << "vlt" << "/usr/bin/bash" << true << false << QList<QByteArray>{"x"} << QStringList{"notice"} << none;
        // A start by the browser host gives a notice and launches the current vlt without the
        // argument "x".
        QTest::newRow("vlt started by tabrelay")
            << "vlt" << "/opt/any/tabrelay" << false << false << QList<QByteArray>{"x"} << QStringList{"notice"}
            << vltAlone;
        // The parent's name is enough when its path is unknown. The current version already runs,
        // so it is not launched again.
        QTest::newRow("vlt by a parent known by name only")
            << "vlt" << "tabrelay" << false << true << QList<QByteArray>{} << QStringList{"notice"} << none;
        QTest::newRow("tabrelay, current runs")
            << "tabrelay" << "/usr/bin/chromium" << false << true << QList<QByteArray>{"chrome-extension://x/"}
            << QStringList{"notice"} << none;
        QTest::newRow("tabrelay, nothing runs")
            << "tabrelay" << "/usr/bin/chromium" << false << false << QList<QByteArray>{} << QStringList{"notice"}
            << vltAlone;
        // Under any name but the two replaced ones the helper does nothing; "phase2" without the
        // marker selects no switching.
        QTest::newRow("another name") << "vlt5bridge" << "/usr/bin/bash" << false << false
                                      << QList<QByteArray>{"phase2"} << none << none;
        // The name has to match as a whole. This parent only contains "tabrelay", so the start is
        // treated like one from a shell and activates the previous program.
        QTest::newRow("a parent named like tabrelay's prefix")
            << "vlt" << "/opt/xtabrelay2" << true << false << QList<QByteArray>{} << QStringList{"activate"} << none;
    }
    void substitute()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(bool, previousRunning);
        QFETCH(bool, currentRunning);
        QFETCH(QList<QByteArray>, arguments);
        QFETCH(QStringList, events);
        QFETCH(QStringList, launched);
        registerPrevious(m_previous);
        registerCurrent();
        m_processes.list.clear();
        m_processes.ownPath = m_previous + QLatin1Char('/') + name;
        m_processes.add(100, 50, m_processes.ownPath);
        // A parent given without a slash is added with an empty path and only a name, like a
        // process whose executable cannot be read.
        if (parent.startsWith(QLatin1Char('/')))
            m_processes.add(50, 1, parent);
        else
            m_processes.add(50, 1, QString(), parent);
        // A copy running as vlt sees the previous program only by its lock.
        if (previousRunning) {
            m_processes.add(200, 1, m_previous + QStringLiteral("/vlt"));
            m_processes.mutexHeld = true;
        }
        if (currentRunning)
            m_processes.add(300, 1, m_current + QStringLiteral("/vlt"));

        QCOMPARE(run(QList<QByteArray>{QFile::encodeName(m_processes.ownPath)} + arguments), 0);
        QCOMPARE(m_notifier.events, events);
        // Joins all launches and replaces the temporary path of the current vlt by V6, since the
        // rows cannot know that path. Only the first element, the program, is replaced.
        QStringList got;
        for (QStringList launch : m_launcher.launches) {
            if (!launch.isEmpty() && launch.first() == m_current + QStringLiteral("/vlt"))
                launch.first() = QStringLiteral("V6");
            got += launch;
        }
        QCOMPARE(got, launched);
        QVERIFY(m_launcher.urls.isEmpty());
        QVERIFY(m_launcher.runs.isEmpty());
    }

    void substituteHeldLockAndFailures()
    {
        registerPrevious(m_previous);
        registerCurrent();
        m_processes.ownPath = m_previous + QStringLiteral("/vlt");
        m_processes.list.clear();
        m_processes.add(100, 50, m_processes.ownPath);
        // The own process under F/vlt does not count; the previous program's lock does.
        m_processes.mutexHeld = true;
        QCOMPARE(run({"vlt"}), 0);
        QCOMPARE(m_notifier.events, QStringList{QStringLiteral("activate")});

        // With the lock released and no other process listed, the next run takes the forwarding
        // path and tries to launch the current version.
        m_processes.mutexHeld = false;
        m_notifier.events.clear();
        QStringList order;
        // The launcher writes to this shared list, which shows that the launch was tried before
        // the page was opened as a fallback.
        m_launcher.sharedLog = &order;
        m_launcher.launchSucceeds = false;
        QCOMPARE(run({"vlt", "http://a.example/f"}), 0);
        QCOMPARE(m_notifier.events, QStringList{QStringLiteral("failure")});
        QCOMPARE(order, (QStringList{QStringLiteral("launch"), QStringLiteral("url")}));
        // The page opened is ProductPage followed by PageQuery, not the address passed as the
        // argument. The run returns 0 despite the failed launch.
        QCOMPARE(m_launcher.urls, QStringList{QStringLiteral("https://www.veltrane.example/?source=vlt5bridge")});

        // As root with no user to start it as: said so, nothing started or opened.
        m_launcher.hasUser = false;
        m_launcher.launchSucceeds = true;
        m_launcher.launches.clear();
        m_launcher.urls.clear();
        m_notifier.events.clear();
        QCOMPARE(run({"vlt", "http://a.example/f"}), 0);
        QCOMPARE(m_notifier.events, QStringList{QStringLiteral("no user")});
        QVERIFY(m_launcher.launches.isEmpty());
        QVERIFY(m_launcher.urls.isEmpty());
        // Restored so that the silence checked below can come only from the missing registration.
        m_launcher.hasUser = true;

        // No current installation: nothing at all.
        QVERIFY(QFile::remove(registration(Vlt5Bridge::CurrentInstallerId)));
        m_notifier.events.clear();
        m_launcher.launches.clear();
        QCOMPARE(run({"vlt", "x"}), 0);
        QVERIFY(m_notifier.events.isEmpty());
        QVERIFY(m_launcher.launches.isEmpty());
    }
};

QTEST_MAIN(TestVlt5BridgeProgram)
#include "tst_vlt5bridgeprogram.moc"
