/*
 * Starts the built vlt against a temporary home and judges it by what it leaves on disk: browser
 * manifests, desktop entries and mimeapps.list. The single test slot runs three stages in that one
 * home, a first start, a second start and an uninstall, and each stage builds on the files of the
 * one before, so their order matters. Each child gets its variables from environment(); runUntil()
 * polls for a condition and then ends the child, while runToEnd() waits for an exit code.
 */
#include "loopbackservicesaddress.h"
#include <QtTest>
#include "processsignal.h"

#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

#include "appdataaccesshelper.h"
#include "appsettingsmanager.h"
#include "browserhostconstants.h"
#include "desktoptesthome.h"
#include "qt/misc/associations/xdgkeyfile.h"
#include "qt/misc/portablepathsmapper.h"

namespace {

// Relative to the test home. Its appearance is the signal that ends the second start.
const QString BraveManifest =
    QStringLiteral(".config/BraveSoftware/Brave-Browser/NativeMessagingHosts/org.veltrane.browserhost.json");

// The ".." is resolved because the result is compared as text with the manifest's "path": from
// /b/tests, "vlt" gives /b/bin/vlt.
QString buildProgram(const char* name)
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/") + QLatin1String(name));
}

// A missing file or broken JSON gives an empty object, so the comparisons in the test fail on
// empty strings.
QJsonObject readManifest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The handler mimeapps.list names for `type`.
QString defaultHandler(const QString& mimeApps, const QString& type)
{
    XdgKeyFile file;
    if (!file.load(mimeApps))
        return {};
    // The first entry counts. An absent key gives an empty string through value(0), which the last
    // check of the test relies on.
    return file.list(QStringLiteral("Default Applications"), type).value(0);
}

} // namespace

// The real vlt in a home of its own that holds Chromium's and Firefox's
// profile folders: every start tests the manifests and writes what differs.
class TstVltManifests : public QObject
{
    Q_OBJECT
private slots:
    void startsWriteManifestsOnce();

private:
    QString home(const QString& relative) const { return QDir(m_home.path()).filePath(relative); }
    // Runs vlt until `ready` holds, then ends it as SIGTERM does.
    bool runUntil(const std::function<bool()>& ready);
    // Runs vlt with the arguments to its own end; its exit code.
    int runToEnd(const QStringList& arguments);
    QProcessEnvironment environment() const;

    QTemporaryDir m_home;
};

// Although const, this prepares the disk as well: each call makes the folders it names and writes
// the settings file. Starting from the system environment keeps whatever else the child needs to
// run.
QProcessEnvironment TstVltManifests::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString runtime = home(QStringLiteral("run"));
    QDir().mkpath(runtime);
    // The XDG base directory specification demands that the runtime folder be accessible to its
    // owner alone.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("HOME"), m_home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home(QStringLiteral(".cache")));
    // The crash handler's dumps folder goes with the home.
    QDir().mkpath(home(QStringLiteral("tmp")));
    env.insert(QStringLiteral("TMPDIR"), home(QStringLiteral("tmp")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Written again before each child starts, into the data folder where the test also stores its
    // own setting.
    LoopbackServicesAddress::writeSetting(home(QStringLiteral(".local/share/Ombrix/Veltrane/settings.ini")),
                                          "http://127.0.0.1:9/");
    // The uninstall page opens through xdg-open: a stand-in that does nothing.
    env.insert(QStringLiteral("PATH"), home(QStringLiteral("bin")) + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    return env;
}

// A failed start, a timeout and a crash all come back as -1, so a comparison with 0 fails for each
// of them.
int TstVltManifests::runToEnd(const QStringList& arguments)
{
    QProcess vlt;
    vlt.setProcessEnvironment(environment());
    vlt.setWorkingDirectory(m_home.path());
    vlt.start(buildProgram("vlt"), arguments);
    if (!vlt.waitForFinished(60000)) {
        vlt.kill();
        // Waits for the killed child to be gone before the QProcess is destroyed.
        vlt.waitForFinished();
        return -1;
    }
    return vlt.exitStatus() == QProcess::NormalExit ? vlt.exitCode() : -1;
}

bool TstVltManifests::runUntil(const std::function<bool()>& ready)
{
    QProcess vlt;
    vlt.setProcessEnvironment(environment());
    vlt.setWorkingDirectory(m_home.path());
    vlt.start(buildProgram("vlt"), {});
    if (!vlt.waitForStarted())
        return false;
    QElapsedTimer timer;
    timer.start();
    bool done = false;
    // ready() is asked first, so `done` holds its latest answer whichever condition ends the loop:
    // success, 60 seconds passed, or the child gone. qWait keeps events running between polls.
    while (!(done = ready()) && timer.elapsed() < 60000 && vlt.state() == QProcess::Running)
        QTest::qWait(100);
    // The child is ended whether or not the condition held, so nothing changes the home while the
    // test inspects it.
    signalChild(vlt, SIGTERM);
    if (!vlt.waitForFinished(60000)) {
        vlt.kill();
        vlt.waitForFinished();
    }
    return done;
}

void TstVltManifests::startsWriteManifestsOnce()
{
    QVERIFY(m_home.isValid());
    QVERIFY(QDir().mkpath(home(".config/chromium")));
    QVERIFY(QDir().mkpath(home(".mozilla")));
    // Another torrent client handles magnet links; the user asked vlt to be
    // the torrent client at every start.
    const QString mimeApps = home(".config/mimeapps.list");
    QVERIFY(desktopTestWrite(mimeApps, "[Default Applications]\nx-scheme-handler/magnet=transmission.desktop;\n"));
    {
        const QString dataDir = home(".local/share/Ombrix/Veltrane");
        QVERIFY(QDir().mkpath(dataDir));
        // The inner scope destroys this helper before vlt starts on the same data folder.
        AppDataAccessHelper data(QDir(dataDir), QSharedPointer<PortablePathsMapper>::create(false));
        data.settingsManager()->setValues({{"APPBTSETDEFTRCLIENT_AutoCheck", "1"}}, "test");
    }

    // Waits for all five files, since the checks below read the manifests and the handlers that
    // belong to these desktop entries.
    QVERIFY(runUntil([this] {
        return QFileInfo::exists(home(ChromiumManifest)) && QFileInfo::exists(home(FirefoxManifest))
            && QFileInfo::exists(home(".local/share/applications/Veltrane6_vlt.desktop"))
            && QFileInfo::exists(home(".local/share/applications/Veltrane6_magnet.desktop"))
            && QFileInfo::exists(home(".local/share/applications/Veltrane6_torrent.desktop"));
    }));
    QCOMPARE(defaultHandler(mimeApps, "x-scheme-handler/magnet"), QStringLiteral("Veltrane6_magnet.desktop"));
    QCOMPARE(defaultHandler(mimeApps, "application/x-bittorrent"), QStringLiteral("Veltrane6_torrent.desktop"));
    for (const QString& manifest : {ChromiumManifest, FirefoxManifest}) {
        const QJsonObject object = readManifest(home(manifest));
        QCOMPARE(object.value(QStringLiteral("path")).toString(), buildProgram("browserhost"));
        QCOMPARE(object.value(QStringLiteral("type")).toString(), QStringLiteral("stdio"));
        QCOMPARE(object.value(QStringLiteral("name")).toString(), QString::fromLatin1(BrowserhostConstants::HostName));
    }
    // No Chrome profile was made above, so vlt must not have created that folder itself.
    QVERIFY(!QFileInfo::exists(home(".config/google-chrome")));

    // The second start: Brave, installed meanwhile, tells when the test ran.
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-2);
    // Dating the files two days back makes a rewrite visible, because writing would set the time
    // to now.
    for (const QString& manifest : {ChromiumManifest, FirefoxManifest}) {
        QFile file(home(manifest));
        // ReadWrite keeps the content; WriteOnly would empty the file, and vlt would then have a
        // reason to write it again.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    QVERIFY(QDir().mkpath(home(".config/BraveSoftware/Brave-Browser")));
    // Without a new manifest to wait for, unchanged times could also mean that the test of the
    // manifests had not run yet.
    QVERIFY(runUntil([this] { return QFileInfo::exists(home(BraveManifest)); }));
    for (const QString& manifest : {ChromiumManifest, FirefoxManifest})
        QCOMPARE(QFileInfo(home(manifest)).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());

    // Uninstalling takes every manifest back and leaves the "vlt" link handler.
    QVERIFY(QDir().mkpath(home("bin")));
    // environment() puts this folder first in PATH, so the script is found before a system
    // xdg-open; it needs the execute right for that.
    QFile xdgOpen(home("bin/xdg-open"));
    QVERIFY(xdgOpen.open(QIODevice::WriteOnly));
    xdgOpen.write("#!/bin/sh\nexit 0\n");
    xdgOpen.close();
    QVERIFY(xdgOpen.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QCOMPARE(runToEnd({"--uninstall"}), 0);
    for (const QString& manifest : {ChromiumManifest, FirefoxManifest, BraveManifest})
        QVERIFY2(!QFileInfo::exists(home(manifest)), qPrintable(manifest));
    QVERIFY(QFileInfo::exists(home(".local/share/applications/Veltrane6_vlt.desktop")));
    QCOMPARE(defaultHandler(mimeApps, "x-scheme-handler/vlt"), QStringLiteral("Veltrane6_vlt.desktop"));
    // Magnet and torrent are taken back: the earlier handler returns.
    for (const char* name : {"magnet", "torrent"})
        QVERIFY2(!QFileInfo::exists(home(".local/share/applications/Veltrane6_") + name + ".desktop"), name);
    // Magnet had a handler before the first start and gets it back; the torrent type had none, so
    // its entry must be gone.
    QCOMPARE(defaultHandler(mimeApps, "x-scheme-handler/magnet"), QStringLiteral("transmission.desktop"));
    QCOMPARE(defaultHandler(mimeApps, "application/x-bittorrent"), QString());
}

// The guiless main still creates a QCoreApplication, which applicationDirPath() in buildProgram
// needs.
QTEST_GUILESS_MAIN(TstVltManifests)
#include "tst_vltmanifests.moc"
