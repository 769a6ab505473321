#include "fs/qt/qtuserfilemode.h"
#include "qt/process/abstractprocesssandboxplatform.h"
#include "qt/process/qtbindlistallowedpathsbackend.h"
#include "qt/process/qtlinuxprocesssandboxplatform.h"
#include "qt/process/qtprocesslaunchmanager.h"
#include "qt/process/qtprocesssandboxmanager.h"

#include "testlogcapture.h"
#include "testscripts.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

using Settings = QtProcessSandboxManager::SandboxSettings;

// Starts processes plainly but records which sandbox was asked for and with what.
struct FakePlatform : AbstractProcessSandboxPlatform
{
    bool containerOk = true;
    bool restrictedOk = true;
    bool exempt = false;
    QStringList calls;
    ContainedStart lastContained;
    QProcessEnvironment lastEnv;
    QString lastWorkingDir;
    QSharedPointer<QtBindListAllowedPathsBackend> binds = QSharedPointer<QtBindListAllowedPathsBackend>::create();
    QString root;

    bool containerAvailable() override { calls << "available?"; return containerOk; }
    QString containerProfileFolder(const QString& name) override { return root + "/" + name; }
    QSharedPointer<AbstractAllowedPathsBackend> allowedPathsBackend() override { return binds; }
    bool isLoopbackExempt(const QString&) const override { return exempt; }
    bool setLoopbackExempt(const QString&, bool e) override { exempt = e; return true; }
    bool startContained(QProcess* p, const ContainedStart& s, QIODevice::OpenMode mode) override
    {
        calls << "container";
        lastContained = s;
        return record(p, containerOk, mode);
    }
    QString restrictedProfileFolder(const QString& base) override { return root + "/" + base + "/Restricted"; }
    bool startRestricted(QProcess* p, const QString&, QIODevice::OpenMode mode) override
    {
        calls << "restricted";
        return record(p, restrictedOk, mode);
    }
    bool record(QProcess* p, bool ok, QIODevice::OpenMode mode)
    {
        lastEnv = p->processEnvironment();
        lastWorkingDir = p->workingDirectory();
        if (ok)
            p->start(mode);
        return ok;
    }
};

QString run(QtProcessLaunchManager& m, const QString& program, const QStringList& args,
            const QtProcessLaunchManager::Sandbox& sandbox, AbstractError* error = nullptr)
{
    QByteArray out;
    auto c = QObject::connect(&m, &QtProcessLaunchManager::dataFromProcess, [&](int, QByteArray d) { out += d; });
    QSignalSpy finished(&m, &QtProcessLaunchManager::finished);
    m.launch(m.nextId(), program, args, {}, true, false, sandbox);
    if (!finished.wait(15000) && finished.isEmpty())
        return "timed out";
    QObject::disconnect(c);
    if (error)
        *error = finished.at(0).at(1).value<AbstractError>();
    return QString::fromUtf8(out);
}

} // namespace

class TestProcessSandbox : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // As in vlt: the program's own files private, its children given the user's umask.
        ::umask(022);
        QtUserFileMode::restrictProcess();
        // The sandbox folders and the loopback store land here, not in the real home.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_home.filePath("cache")));
        // A sanitizer build's preloaded helper lies outside what a sandbox
        // shows; the sandboxed shells need none.
        qunsetenv("LD_PRELOAD");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath("config")));
        m_scripts = m_home.filePath("scripts");
        QDir().mkpath(m_scripts);
    }

    void choiceOfSandbox_data()
    {
        QTest::addColumn<QString>("baseName");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("containerOk");
        QTest::addColumn<bool>("restrictedOk");
        QTest::addColumn<bool>("allowUnsandboxed");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("started");
        QTest::addColumn<bool>("fallbackLogged");

        const QStringList both{"available?", "container"};
        QTest::newRow("container") << "V" << 2 << true << true << false << both << true << false;
        QTest::newRow("kind 0 as 2") << "V" << 0 << true << true << false << both << true << false;
        QTest::newRow("kind 1 never a container") << "V" << 1 << true << true << false << QStringList{"restricted"}
                                                  << true << false;
        QTest::newRow("no container: restricted") << "V" << 2 << false << true << false
                                                  << QStringList{"available?", "restricted"} << true << false;
        QTest::newRow("neither, plain start allowed") << "V" << 2 << false << false << true
                                                      << QStringList{"available?", "restricted"} << true << true;
        QTest::newRow("neither, plain start refused") << "V" << 2 << false << false << false
                                                      << QStringList{"available?", "restricted"} << false << true;
        QTest::newRow("no base name, allowed") << "" << 2 << true << true << true << QStringList{} << true << true;
        QTest::newRow("no base name, refused") << "" << 2 << true << true << false << QStringList{} << false << true;
    }

    void choiceOfSandbox()
    {
        QFETCH(QString, baseName);
        QFETCH(int, kind);
        QFETCH(bool, containerOk);
        QFETCH(bool, restrictedOk);
        QFETCH(bool, allowUnsandboxed);
        QFETCH(QStringList, calls);
        QFETCH(bool, started);
        QFETCH(bool, fallbackLogged);

        TestLogCapture log;
        auto platform = std::make_unique<FakePlatform>();
        auto* fake = platform.get();
        fake->root = m_home.filePath("fake");
        fake->containerOk = containerOk;
        fake->restrictedOk = restrictedOk;
        QtProcessSandboxManager sandbox(baseName, std::move(platform));
        Settings settings;
        settings.kind = kind;
        QProcess p;
        p.setProgram("/bin/true");
        QCOMPARE(sandbox.startInSandbox(settings, allowUnsandboxed, &p, QIODevice::ReadOnly), started);
        QCOMPARE(fake->calls, calls);
        QCOMPARE(p.state() != QProcess::NotRunning, started);
        p.waitForFinished(5000);
        const QString text = log.text();
        QCOMPARE(text.contains("[QtProcessSandboxManager]: no sandbox available"), fallbackLogged);
        QCOMPARE(text.contains("starting without one"), fallbackLogged && started);
    }

    void loopbackExemptionDecidesContainer()
    {
        auto platform = std::make_unique<FakePlatform>();
        auto* fake = platform.get();
        fake->root = m_home.filePath("fake");
        QtProcessSandboxManager sandbox("V", std::move(platform));
        Settings settings;
        settings.requireLoopbackExemption = true;
        settings.internetClient = false;
        QProcess p1;
        p1.setProgram("/bin/true");
        QVERIFY(sandbox.startInSandbox(settings, false, &p1, QIODevice::ReadOnly));
        QCOMPARE(fake->calls.last(), QString("restricted"));

        QVERIFY(sandbox.enableGlobalLoopbackAccess(true));
        QVERIFY(sandbox.isGlobalLoopbackAccessEnabled());
        QProcess p2;
        p2.setProgram("/bin/true");
        QVERIFY(sandbox.startInSandbox(settings, false, &p2, QIODevice::ReadOnly));
        QCOMPARE(fake->calls.last(), QString("container"));
        QVERIFY(fake->lastContained.shareNetwork); // local services are reached through the host network
        p1.waitForFinished();
        p2.waitForFinished();
    }

    void allowedPathsThatCannotBeGranted()
    {
        auto platform = std::make_unique<FakePlatform>();
        auto* fake = platform.get();
        fake->root = m_home.filePath("fake");
        QtProcessSandboxManager sandbox("V", std::move(platform));
        const QString existing = m_home.filePath("data");
        QDir().mkpath(existing);

        Settings settings;
        settings.allowedPaths = {{m_home.filePath("missing"), true, true, false}, {existing, false, true, true}};
        QProcess first;
        first.setProgram("/bin/true");
        QVERIFY(sandbox.startInSandbox(settings, false, &first, QIODevice::ReadOnly));
        QCOMPARE(fake->calls.last(), QString("container"));
        QCOMPARE(fake->lastContained.binds.size(), 1); // the missing path is skipped
        QCOMPARE(fake->lastContained.binds.at(0).path, existing);

        // The same existing path with other rights while the first still holds it.
        settings.allowedPaths = {{existing, true, true, false}};
        QProcess second;
        second.setProgram("/bin/true");
        QVERIFY(sandbox.startInSandbox(settings, false, &second, QIODevice::ReadOnly));
        QCOMPARE(fake->calls.last(), QString("restricted"));
        first.waitForFinished();
        second.waitForFinished();
    }

    void launchEndsWhenSandboxRefusesToStart()
    {
        auto platform = std::make_unique<FakePlatform>();
        platform->root = m_home.filePath("fake");
        platform->containerOk = false;
        platform->restrictedOk = false;
        QtProcessLaunchManager m(QSharedPointer<QtProcessSandboxManager>::create("V", std::move(platform)));
        QtProcessLaunchManager::Sandbox s;
        s.enabled = true;
        s.allowUnsandboxedStart = false;
        QSignalSpy finished(&m, &QtProcessLaunchManager::finished);
        QSignalSpy running(&m, &QtProcessLaunchManager::running);
        m.launch(1, "/bin/true", {}, {}, true, true, s);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(1).value<AbstractError>().code, 1);
        QTest::qWait(50);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(running.size(), 2); // and the queue slot is free again
        QVERIFY(!m.isRunning());
    }

    void environmentOfSandboxedProcess()
    {
        qputenv("APPDATA", "/keep/appdata");
        auto platform = std::make_unique<FakePlatform>();
        auto* fake = platform.get();
        fake->root = m_home.filePath("fake");
        QtProcessSandboxManager sandbox("V", std::move(platform));
        QProcess p;
        p.setProgram("/bin/true");
        p.setWorkingDirectory("/");
        QVERIFY(sandbox.startInSandbox(Settings(), false, &p, QIODevice::ReadOnly));
        p.waitForFinished();

        const QString profile = fake->root + "/VAppContainerSandbox";
        const QString temp = profile + "/AppData/Local/Temp";
        const QProcessEnvironment env = fake->lastEnv;
        for (const char* name : {"TMPDIR", "TEMP", "TMP"})
            QCOMPARE(env.value(name), temp);
        QCOMPARE(env.value("XDG_CACHE_HOME"), temp + "/.cache");
        QCOMPARE(env.value("PYTHONPYCACHEPREFIX"), temp + "/Python");
        QCOMPARE(env.value("LOCALAPPDATA"), profile + "/AppData/Local");
        QCOMPARE(env.value("APPDATA"), QString("/keep/appdata"));
        QVERIFY(!env.contains("USERPROFILE"));
        QCOMPARE(fake->lastWorkingDir, temp);
        QVERIFY(QFileInfo(temp).isDir());
        QCOMPARE(fake->lastContained.profileFolder, profile);
        qunsetenv("APPDATA");
    }

    void bubblewrapSandboxKeepsChildInside()
    {
        if (QtLinuxProcessSandboxPlatform::usableBubblewrap().isEmpty())
            QSKIP("bubblewrap cannot create its namespaces on this machine");

        const QString allowed = m_home.filePath("allowed");
        const QString forbidden = m_home.filePath("forbidden");
        QDir().mkpath(allowed);
        QDir().mkpath(forbidden);
        const QString script = writeScript(m_scripts, "contained.sh",
            "umask\n"
            "echo t > \"$TMPDIR/inside\" && echo tmp-ok\n"
            "echo a > \"$1/ok\" && echo allowed-ok\n"
            "(echo f > \"$2/no\") 2>/dev/null && echo forbidden-written\n"
            "grep -c ':' /proc/net/dev\n");

        auto sandbox = QSharedPointer<QtProcessSandboxManager>::create("VltTest");
        QtProcessLaunchManager m(sandbox);
        QtProcessLaunchManager::Sandbox s;
        s.enabled = true;
        s.allowUnsandboxedStart = false;
        s.internetClient = false;
        s.allowedPaths = {{m_scripts, true, true, false}, {allowed, false, true, true}};
        const QString out = run(m, script, {allowed, forbidden}, s);

        QCOMPARE(out, QString("0022\ntmp-ok\nallowed-ok\n1\n")); // only the loopback interface
        const QString temp = m_home.filePath("cache/VltTestAppContainerSandbox/AppData/Local/Temp");
        QVERIFY(QFile::exists(temp + "/inside"));
        QVERIFY(QFile::exists(allowed + "/ok"));
        QVERIFY(!QFile::exists(forbidden + "/no"));
    }

    void restrictedSandbox_data()
    {
        QTest::addColumn<QString>("bubblewrap"); // "": the machine's own, "none", or "refusing"
        QTest::addColumn<int>("kind");
        QTest::newRow("restricted kind") << "" << 1;
        QTest::newRow("container kind without bubblewrap") << "none" << 2;
        // What bwrap does where user namespaces are refused.
        QTest::newRow("container kind, bubblewrap refused") << "refusing" << 2;
    }

    void restrictedSandbox()
    {
        QFETCH(QString, bubblewrap);
        QFETCH(int, kind);
        const QByteArray oldPath = qgetenv("PATH");
        QTemporaryDir bin;
        if (bubblewrap == "refusing")
            writeScript(bin.path(), "bwrap", "echo 'bwrap: No permissions to create new namespace' >&2; exit 1");
        if (!bubblewrap.isEmpty())
            qputenv("PATH", QFile::encodeName(bin.path()));

        const QString forbidden = m_home.filePath("forbidden2");
        QDir().mkpath(forbidden);
        const QString script = writeScript(m_scripts, "restricted.sh",
            "echo \"umask=$(umask)\"\n"
            "while read k v; do [ \"$k\" = NoNewPrivs: ] && echo \"nnp=$v\"; done < /proc/self/status\n"
            "(echo t > \"$TMPDIR/inside\") 2>/dev/null && echo tmp-ok\n"
            "(echo f > \"$1/no\") 2>/dev/null && echo forbidden-written\n");

        auto sandbox = QSharedPointer<QtProcessSandboxManager>::create("VltTest");
        QtProcessLaunchManager m(sandbox);
        QtProcessLaunchManager::Sandbox s;
        s.enabled = true;
        s.allowUnsandboxedStart = false;
        s.kind = kind;
        const QString out = run(m, script, {forbidden}, s);
        qputenv("PATH", oldPath);

        QVERIFY2(out.startsWith("umask=0022\nnnp=1\ntmp-ok\n"), qPrintable(out));
        if (QtLinuxProcessSandboxPlatform::landlockAbi() == 0)
            QSKIP("no Landlock in this kernel: writes outside cannot be denied here");
        QCOMPARE(out, QString("umask=0022\nnnp=1\ntmp-ok\n"));
        QVERIFY(!QFile::exists(forbidden + "/no"));
    }

private:
    QTemporaryDir m_home;
    QString m_scripts;
};

QTEST_GUILESS_MAIN(TestProcessSandbox)
#include "tst_processsandbox.moc"
