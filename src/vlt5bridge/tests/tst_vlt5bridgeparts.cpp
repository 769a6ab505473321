// The switch helper's parts on a real temporary file system: registrations,
// the folder check, hot-replaced names, the folder cleaner and the leftovers,
// and the texts it parses (process command lines, forwarded arguments).
#include "bridgefakes.h"
#include "filereplacement.h"
#include "forwardedarguments.h"
#include "installfoldercleaner.h"
#include "linuxbridgelauncher.h"
#include "linuxbridgeprocesses.h"
#include "previousversionleftovers.h"
#include "processcommandline.h"
#include "vlt5bridgeconstants.h"
#include "vlt5installationmanager.h"
#include "vlt6installationmanager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {
// Creates missing parent folders first. A failing QVERIFY2 leaves only this helper: the test is
// marked failed, but its caller goes on.
void writeFile(const QString& path, const QByteArray& contents, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(contents);
    file.close();
    // setPermissions() replaces the whole set, so the file ends with owner rights only.
    if (executable)
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The marker keeps a file that cannot be opened apart from an empty one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Must build the same path as SetupInstallationManager's constructor, or the lookups find nothing.
QString registrationFile(const QString& configDir, const char* id)
{
    return configDir + QStringLiteral("/Ombrix/uninstall/") + QLatin1String(id) + QStringLiteral("_is1.ini");
}
} // namespace

// The test slots work below one temporary root, which lasts as long as this object. Qt Test runs
// initTestCase first, and the other slots rely on the environment it sets. Slots use folder names
// of their own, but the home and config folders are shared, so a slot that writes a registration
// there has to remove it again.
class TestVlt5BridgeParts : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;
    QString m_home;
    QString m_systemConfig;
    QString m_userConfig;

    // The folder is made first because canonicalFilePath() is empty for a missing path. Resolving
    // links keeps text comparisons of paths valid when the temporary folder itself lies behind
    // one.
    QString makeDir(const QString& name)
    {
        const QString path = m_root.filePath(name);
        QDir().mkpath(path);
        return QFileInfo(path).canonicalFilePath();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_home = makeDir(QStringLiteral("home"));
        m_systemConfig = makeDir(QStringLiteral("etcxdg"));
        m_userConfig = makeDir(QStringLiteral("home/.config"));
        // Lookups through these variables end below m_root from here on, not in the real user's
        // folders.
        qputenv("HOME", m_home.toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", m_systemConfig.toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", m_userConfig.toLocal8Bit());
        qputenv("XDG_DATA_HOME", (m_home + QStringLiteral("/.local/share")).toLocal8Bit());
    }

    // Each row gives a registration's bytes and the folder expected; an empty folder stands for a
    // value that is missing or refused.
    void appPathValue_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("folder");
        QTest::newRow("plain") << QByteArray("AppPath=/opt/Veltrane 5\n") << QStringLiteral("/opt/Veltrane 5");
        QTest::newRow("one trailing slash goes") << QByteArray("AppPath=/opt/v5//\n") << QStringLiteral("/opt/v5/");
        // Once the carriage return is cut, the header equals [General] and the closing quote is
        // the last character, so both quotes go and the blank inside stays.
        QTest::newRow("General section, CRLF, quoted")
            << QByteArray("[General]\r\nAppPath=\"/opt/v 5\"\r\n") << QStringLiteral("/opt/v 5");
        QTest::newRow("other section ignored") << QByteArray("[Other]\nAppPath=/x\n") << QString();
        QTest::newRow("missing") << QByteArray("Version=5\n") << QString();
        // The byte 0xFF never occurs in UTF-8, and one such error refuses the whole file, not just
        // its line.
        QTest::newRow("not UTF-8") << QByteArray("AppPath=/opt/\xff\xfe\n") << QString();
        // The literal is split since a hex escape takes all hex digits that follow; "\x01b" would
        // be one escape.
        QTest::newRow("control character") << QByteArray("AppPath=/opt/a\x01" "b\n") << QString();
        // The length is given because the constructor would otherwise stop at the NUL: 8 bytes for
        // "AppPath=", 6 for "/opt/a", then the NUL, "b" and the line end make 17.
        QTest::newRow("NUL inside") << QByteArray("AppPath=/opt/a\0b\n", 17) << QString();
        QTest::newRow("non-ASCII") << QByteArray("AppPath=/opt/Veltr\xc3\xa4ne\n") << QStringLiteral("/opt/Veltr\u00e4ne");
        QTest::newRow("empty bytes") << QByteArray() << QString();
    }
    void appPathValue()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, folder);
        QCOMPARE(SetupInstallationManager::readAppPath(contents), folder);
    }

    // A value far beyond a fixed buffer is read whole, never cut to a shorter folder.
    void longValueIsReadWhole()
    {
        // 102405 bytes: 5 for "/opt/" and 100 * 1024 more. Comparing sizes is enough, as a cut
        // value would be shorter.
        const QByteArray folder = "/opt/" + QByteArray(100 * 1024, 'a');
        QCOMPARE(SetupInstallationManager::readAppPath("AppPath=" + folder + "\n").size(), folder.size());
    }

    // Takes one installer id through four states: registered for the user only, in both places,
    // without a folder, and through a link. A manager reads its file in the constructor, so each
    // state needs a fresh object.
    void lookupOrderAndRemoval()
    {
        const QString system = registrationFile(m_systemConfig, Vlt5Bridge::PreviousInstallerId);
        const QString user = registrationFile(m_userConfig, Vlt5Bridge::PreviousInstallerId);
        writeFile(user, "AppPath=/opt/user/\n");
        {
            Vlt5InstallationManager previous;
            QVERIFY(previous.isInstalled());
            // Only the user's file exists, and the trailing slash written above is gone from this
            // folder and the paths built on it.
            QCOMPARE(previous.installFolder(), QStringLiteral("/opt/user"));
            QCOMPARE(previous.mainProgramPath(), QStringLiteral("/opt/user/vlt"));
            QCOMPARE(previous.browserHostPath(), QStringLiteral("/opt/user/tabrelay"));
            // The version 5 file must not make version 6 look installed.
            QVERIFY(!Vlt6InstallationManager().isInstalled());
        }
        writeFile(system, "AppPath=/opt/system\n");
        // Both files exist now and the system folder comes first in configFolders(), so that file
        // is the one found and the only one removed.
        Vlt5InstallationManager previous;
        QCOMPARE(previous.registrationPath(), system);
        QVERIFY(previous.removeUninstallKey());
        QVERIFY(!QFile::exists(system));
        QVERIFY(QFile::exists(user));
        QVERIFY(QFile::remove(user));

        // A registration without a folder: installed, no paths.
        writeFile(user, "Version=5\n");
        Vlt5InstallationManager noFolder;
        QVERIFY(noFolder.isInstalled());
        QVERIFY(noFolder.mainProgramPath().isEmpty());
        LinuxBridgeFiles files;
        // With no folder there are no program paths to replace, so the call has to report failure.
        QVERIFY(!noFolder.replaceProgramsWithSelf(files, QStringLiteral("/bin/true")));
        // Needed before the next step: QFile::link() fails when the name already exists.
        QVERIFY(QFile::remove(user));

        // A linked registration loses the link, its target stays.
        const QString target = m_root.filePath(QStringLiteral("elsewhere.ini"));
        writeFile(target, "AppPath=/opt/linked\n");
        QVERIFY(QFile::link(target, user));
        Vlt5InstallationManager linked;
        QCOMPARE(linked.installFolder(), QStringLiteral("/opt/linked"));
        QVERIFY(linked.removeUninstallKey());
        // exists() follows links and would also be false for a link left dangling, so isSymLink()
        // is needed to show that the link itself is gone.
        QVERIFY(!QFileInfo(user).isSymLink() && !QFile::exists(user));
        QVERIFY(QFile::exists(target));
    }

    // The one folder accepted is given by its absolute, clean path and holds tabrelay alone, so
    // one of the two programs is enough.
    void changeableFolder()
    {
        LinuxBridgeFiles files;
        const QString good = makeDir(QStringLiteral("v5good"));
        writeFile(good + QStringLiteral("/tabrelay"), "x");
        const QString plain = makeDir(QStringLiteral("v5plain"));
        writeFile(plain + QStringLiteral("/other"), "x");
        const QString link = m_root.filePath(QStringLiteral("v5link"));
        QVERIFY(QFile::link(good, link));
        // Home and desktop get a vlt too, so that they are refused for what they are and not for
        // lacking a program.
        writeFile(m_home + QStringLiteral("/vlt"), "x");
        const QString desktop = makeDir(QStringLiteral("home/Desktop"));
        writeFile(desktop + QStringLiteral("/vlt"), "x");

        QVERIFY(Vlt5InstallationManager::isChangeableFolder(good, files));
        // In order: no known program inside, an empty path, the root, a relative path, two
        // spellings that are not clean, a link, the home folder, its parent, the desktop, and
        // system folders. The unclean spellings and the link lead to v5good, so it is the form of
        // the path that gets them refused, not the content.
        const QStringList refused{plain,
                                  QString(),
                                  QStringLiteral("/"),
                                  QStringLiteral("v5good"),
                                  good + QStringLiteral("/"),
                                  good + QStringLiteral("/../v5good"),
                                  link,
                                  m_home,
                                  QFileInfo(m_home).path(),
                                  desktop,
                                  QStringLiteral("/usr"),
                                  QStringLiteral("/etc"),
                                  QStringLiteral("/var"),
                                  QStringLiteral("/opt"),
                                  QStringLiteral("/bin")};
        // The message names the folder, which a failure inside the loop would otherwise not show.
        for (const QString& folder : refused)
            QVERIFY2(!Vlt5InstallationManager::isChangeableFolder(folder, files), qPrintable(folder));
    }

    // A file that cannot be deleted is renamed within its folder, "vlt" to
    // "hotreplaced_vlt.0.bak", with the number counting up past taken names; the new program is
    // then copied to the freed name.
    void hotReplacedNames()
    {
        BusyBridgeFiles files;
        const QString folder = makeDir(QStringLiteral("hot"));
        const QString self = m_root.filePath(QStringLiteral("self"));
        writeFile(self, "new program", true);
        const QString vlt = folder + QStringLiteral("/vlt");
        writeFile(vlt, "old program");
        // A name without a folder part gives no replacement name.
        QVERIFY(hotReplacedName(files, QStringLiteral("vlt")).isEmpty());

        // Deleting now fails, so the replacement has to go through the rename, and the busy mark
        // moves to the .0.bak file with it.
        files.busy.insert(vlt);
        QVERIFY(replaceFileWithSelf(files, vlt, self));
        QCOMPARE(readFile(vlt), QByteArray("new program"));
        QVERIFY(QFileInfo(vlt).isExecutable());
        QCOMPARE(readFile(folder + QStringLiteral("/hotreplaced_vlt.0.bak")), QByteArray("old program"));
        // The copy runs now as well: the next one takes n = 1.
        files.busy.insert(vlt);
        QVERIFY(replaceFileWithSelf(files, vlt, self));
        // The second round moves the copy made by the first one, hence "new program" here while
        // .0.bak keeps the old one.
        QCOMPARE(readFile(folder + QStringLiteral("/hotreplaced_vlt.1.bak")), QByteArray("new program"));

        // A folder holding the name counts as taken.
        QDir().mkpath(folder + QStringLiteral("/hotreplaced_tabrelay.0.bak"));
        QCOMPARE(hotReplacedName(files, folder + QStringLiteral("/tabrelay")),
                 folder + QStringLiteral("/hotreplaced_tabrelay.1.bak"));
        // A missing file is copied; an unremovable, unmovable one is never overwritten.
        QVERIFY(replaceFileWithSelf(files, folder + QStringLiteral("/tabrelay"), self));
        // Blocks both ways out: a busy file refuses deletion and this override refuses the rename,
        // so the replacement must fail.
        struct Unmovable : BusyBridgeFiles
        {
            bool rename(const QString&, const QString&) override { return false; }
        } unmovable;
        const QString locked = makeDir(QStringLiteral("locked"));
        writeFile(locked + QStringLiteral("/vlt"), "in use");
        unmovable.busy.insert(locked + QStringLiteral("/vlt"));
        QVERIFY(!replaceFileWithSelf(unmovable, locked + QStringLiteral("/vlt"), self));
        // The content shows that nothing was written to a name that could not be freed.
        QCOMPARE(readFile(locked + QStringLiteral("/vlt")), QByteArray("in use"));
    }

    // Links are removed as links at any depth; kept names hold at the top only.
    void cleanerKeepsCanariesAndTopNames()
    {
        BusyBridgeFiles files;
        // The canaries lie outside the cleaned folder and are reached only through links in it; if
        // the cleaner followed one, the files in them would be lost.
        const QString canary = makeDir(QStringLiteral("canary"));
        writeFile(canary + QStringLiteral("/precious"), "keep");
        const QString canaryFile = m_root.filePath(QStringLiteral("canary.txt"));
        writeFile(canaryFile, "keep");
        const QString f = makeDir(QStringLiteral("clean"));
        writeFile(f + QStringLiteral("/vlt"), "v");
        writeFile(f + QStringLiteral("/tabrelay"), "t");
        writeFile(f + QStringLiteral("/lib.so"), "l");
        // Same name as a kept program, but one level down, so it must be listed and removed.
        writeFile(f + QStringLiteral("/sub/vlt"), "inner");
        writeFile(f + QStringLiteral("/sub/deeper/x"), "x");
        QVERIFY(QFile::link(canary, f + QStringLiteral("/dirlink")));
        QVERIFY(QFile::link(canaryFile, f + QStringLiteral("/sub/deeper/filelink")));
        QVERIFY(QFile::link(canary, f + QStringLiteral("/sub/deeper/dirlink")));

        InstallFolderCleaner cleaner(files, f, QStringLiteral("vlt"), QStringLiteral("tabrelay"), false);
        cleaner.collect();
        // Parents come before their children, the root itself is not listed, and the links to
        // folders do not count as folders.
        QCOMPARE(cleaner.folders(), (QStringList{f + QStringLiteral("/sub"), f + QStringLiteral("/sub/deeper")}));
        QVERIFY(cleaner.files().contains(f + QStringLiteral("/sub/vlt")));
        QVERIFY(!cleaner.files().contains(f + QStringLiteral("/vlt")));
        cleaner.removeNow();
        QVERIFY(!cleaner.hasFiles());
        QVERIFY(cleaner.finish());
        // Hidden and System are needed for a full listing: System also shows links whose target is
        // gone. The default order is by name, so tabrelay comes first.
        QCOMPARE(QDir(f).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                 (QStringList{QStringLiteral("tabrelay"), QStringLiteral("vlt")}));
        QCOMPARE(readFile(canary + QStringLiteral("/precious")), QByteArray("keep"));
        QCOMPARE(readFile(canaryFile), QByteArray("keep"));
    }

    // Follows one folder through several cleaners: files in use are first renamed, then reported
    // as left, and deleted once nothing holds them.
    void cleanerMovesBusyFilesAside()
    {
        BusyBridgeFiles files;
        const QString f = makeDir(QStringLiteral("busy"));
        writeFile(f + QStringLiteral("/vlt"), "v");
        writeFile(f + QStringLiteral("/engine.so"), "e");
        writeFile(f + QStringLiteral("/hotreplaced_old.0.bak"), "o");
        // One plain file and one that already carries a replacement name, both refusing deletion.
        files.busy = {f + QStringLiteral("/engine.so"), f + QStringLiteral("/hotreplaced_old.0.bak")};

        // With the last argument true, finish() returns true although two files are left; the
        // second cleaner passes false and gets false.
        InstallFolderCleaner first(files, f, QStringLiteral("vlt"), QStringLiteral("tabrelay"), true);
        first.collect();
        first.removeNow();
        QCOMPARE(first.files().size(), 2);
        // engine.so moves to a replacement name, while the file that already has one keeps it and
        // gains no second prefix.
        first.renameFilesInUse();
        QVERIFY(first.files().contains(f + QStringLiteral("/hotreplaced_engine.so.0.bak")));
        QVERIFY(first.files().contains(f + QStringLiteral("/hotreplaced_old.0.bak")));
        QVERIFY(!QFile::exists(f + QStringLiteral("/engine.so")));
        QVERIFY(first.finish()); // only forgets its lists

        // No deletion at restart: what stays is reported.
        InstallFolderCleaner second(files, f, QStringLiteral("vlt"), QStringLiteral("tabrelay"), false);
        // The rename above carried the busy mark along, so both files still refuse deletion.
        second.collect();
        second.removeNow();
        QVERIFY(second.hasFiles());
        QVERIFY(!second.finish());
        QVERIFY(second.files().isEmpty());

        // Only the kept files: nothing listed, nothing deleted.
        files.busy.clear();
        InstallFolderCleaner third(files, f, QStringLiteral("vlt"), QStringLiteral("tabrelay"), false);
        third.collect();
        third.removeNow();
        // Collecting again checks the folder as it is after the deletion.
        third.collect();
        QVERIFY(!third.hasFiles());
        QVERIFY(third.finish());
        QCOMPARE(readFile(f + QStringLiteral("/vlt")), QByteArray("v"));

        // Without kept names the root itself goes too; an unreadable root lists nothing.
        InstallFolderCleaner all(files, f, QString(), QString(), false);
        all.collect();
        all.removeNow();
        QVERIFY(!QFileInfo::exists(f));
        // The folder is gone by now, and a missing root has to behave like an empty one.
        InstallFolderCleaner none(files, f, QString(), QString(), false);
        none.collect();
        QVERIFY(!none.hasFiles());
    }

    // The steps run beside neighbours that must survive them: another desktop file, the target of
    // a link, another timer. No systemctl is started, as the launcher only records.
    void leftovers()
    {
        BusyBridgeFiles files;
        RecordingBridgeLauncher launcher;
        PreviousVersionLeftovers leftovers(files, launcher);

        const QString desktop = PreviousVersionLeftovers::desktopFilePath();
        // Ends the test before anything is written or deleted if the path lies outside the
        // temporary home.
        QVERIFY(desktop.startsWith(m_home));
        writeFile(desktop, "[Desktop Entry]\n");
        writeFile(QFileInfo(desktop).path() + QStringLiteral("/Other.desktop"), "[Desktop Entry]\n");
        leftovers.removePreviousDesktopShortcuts();
        QVERIFY(!QFile::exists(desktop));
        QVERIFY(QFile::exists(QFileInfo(desktop).path() + QStringLiteral("/Other.desktop")));
        leftovers.removePreviousDesktopShortcuts(); // absent: nothing

        const QString updates = PreviousVersionLeftovers::updatesFolderPath();
        QCOMPARE(updates, m_home + QStringLiteral("/.local/share/Veltrane/updates"));
        const QString canary = makeDir(QStringLiteral("updcanary"));
        writeFile(canary + QStringLiteral("/keep"), "k");
        writeFile(updates + QStringLiteral("/5.1/setup.bin"), "s");
        QVERIFY(QFile::link(canary, updates + QStringLiteral("/5.1/link")));
        leftovers.removePreviousUpdatesFolder();
        QVERIFY(!QFileInfo::exists(updates));
        QVERIFY(QFileInfo::exists(QFileInfo(updates).path()));
        // The name is free now, so the updates folder itself can become a link; removing it must
        // leave the target's file alone.
        QVERIFY(QFile::link(canary, updates));
        leftovers.removePreviousUpdatesFolder();
        QVERIFY(!QFileInfo(updates).isSymLink());
        QCOMPARE(readFile(canary + QStringLiteral("/keep")), QByteArray("k"));

        const QString units = PreviousVersionLeftovers::userUnitFolder();
        writeFile(units + QStringLiteral("/VeltraneNetworkMonitor.timer"), "[Timer]\n");
        writeFile(units + QStringLiteral("/VeltraneNetworkMonitor.service"), "[Service]\n");
        writeFile(units + QStringLiteral("/other.timer"), "[Timer]\n");
        leftovers.removePreviousNetworkMonitorTask();
        const QString timer = QStringLiteral("VeltraneNetworkMonitor.timer");
        // Stop has to come before disable; each record is the program name followed by its
        // arguments.
        QCOMPARE(launcher.runs,
                 (QList<QStringList>{{QStringLiteral("systemctl"), QStringLiteral("--user"), QStringLiteral("stop"), timer},
                                     {QStringLiteral("systemctl"), QStringLiteral("--user"), QStringLiteral("disable"), timer}}));
        QVERIFY(!QFile::exists(units + QStringLiteral("/VeltraneNetworkMonitor.timer")));
        QVERIFY(!QFile::exists(units + QStringLiteral("/VeltraneNetworkMonitor.service")));
        QVERIFY(QFile::exists(units + QStringLiteral("/other.timer")));
    }

    // systemctl is found on PATH only, never in the current folder.
    void programsFromPathOnly()
    {
        const QString cwdDir = makeDir(QStringLiteral("cwdbin"));
        const QString pathDir = makeDir(QStringLiteral("pathbin"));
        const QString record = m_root.filePath(QStringLiteral("ran.txt"));
        // If this script ran, it would add "cwd" to the record, which the last comparison would
        // show.
        writeFile(cwdDir + QStringLiteral("/systemctl"), "#!/bin/sh\necho cwd >> '" + record.toUtf8() + "'\n", true);
        const QByteArray oldPath = qgetenv("PATH");
        const QString oldCwd = QDir::currentPath();
        QDir::setCurrent(cwdDir);
        // No systemctl can be found on this PATH, so the call must fail although the current
        // folder holds one.
        qputenv("PATH", "/nonexistent-bin");
        LinuxBridgeLauncher launcher;
        QVERIFY(!launcher.runAndWait(QStringLiteral("systemctl"), {QStringLiteral("--user"), QStringLiteral("stop")}));
        // Writes each argument followed by "|", which shows where one ends.
        writeFile(pathDir + QStringLiteral("/systemctl"),
                  "#!/bin/sh\nfor a in \"$@\"; do printf '%s|' \"$a\"; done >> '" + record.toUtf8() + "'\n", true);
        qputenv("PATH", pathDir.toLocal8Bit());
        // "a b;c" has to arrive as one argument, which it would not if a shell split the line at
        // the blank and the semicolon.
        QVERIFY(launcher.runAndWait(QStringLiteral("systemctl"), {QStringLiteral("--user"), QStringLiteral("a b;c")}));
        // PATH and the current folder are process-wide and would otherwise carry over into the
        // slots that follow.
        qputenv("PATH", oldPath);
        QDir::setCurrent(oldCwd);
        // Both scripts append to the same file, so an exact match also proves that the one in the
        // current folder did not run.
        QCOMPARE(readFile(record), QByteArray("--user|a b;c|"));
    }

    // The rows are tokens tried against the image path /opt/v5/vlt; between them they reach the
    // containing, file name and cleaned path checks.
    void tokenNamesImage_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("names");
        QTest::newRow("the path") << QStringLiteral("/opt/v5/vlt") << true;
        QTest::newRow("holds the path") << QStringLiteral("x/opt/v5/vlt") << true;
        QTest::newRow("the file name") << QStringLiteral("vlt") << true;
        QTest::newRow("other case") << QStringLiteral("VLT") << false;
        QTest::newRow("a prefix of the name") << QStringLiteral("vl") << false;
        // Does not contain the image path as written; cleanPath() folds the ".." and the double
        // slash into /opt/v5/vlt.
        QTest::newRow("cleaned path") << QStringLiteral("/opt/v5/../v5//vlt") << true;
        // Holds a slash, so it reaches the last check, and still does not contain /opt/v5/vlt.
        QTest::newRow("other path") << QStringLiteral("/opt/v6/vlt2") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void tokenNamesImage()
    {
        QFETCH(QString, token);
        QFETCH(bool, names);
        QCOMPARE(commandTokenNamesImage(QStringLiteral("/opt/v5/vlt"), token), names);
        // Without an image path no token matches, so this holds for each row.
        QVERIFY(!commandTokenNamesImage(QString(), token));
    }

    // The image path here is "/opt/v 5/vlt"; its blank is what makes the quoting and the order of
    // the checks matter.
    void rebuiltCommandLine_data()
    {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<QString>("rebuilt");
        QTest::newRow("bare name, two blanks") << QStringLiteral("vlt  -x") << QStringLiteral("\"/opt/v 5/vlt\"  -x");
        // The token equals the path and was quoted, so the line comes back as it was.
        QTest::newRow("quoted path stays") << QStringLiteral("\"/opt/v 5/vlt\" a") << QStringLiteral("\"/opt/v 5/vlt\" a");
        QTest::newRow("unquoted path") << QStringLiteral("/opt/v 5/vlt a") << QStringLiteral("\"/opt/v 5/vlt\" a");
        // "sh" does not name the image, so nothing is cut and the quoted path goes in front.
        QTest::newRow("other first token kept") << QStringLiteral("sh -c x") << QStringLiteral("\"/opt/v 5/vlt\" sh -c x");
        // The token is all that follows the quote, "vlt", and it covers the line, so nothing is
        // left to add.
        QTest::newRow("unclosed quote") << QStringLiteral("\"vlt") << QStringLiteral("\"/opt/v 5/vlt\"");
        QTest::newRow("empty") << QString() << QStringLiteral("\"/opt/v 5/vlt\"");
    }
    void rebuiltCommandLine()
    {
        QFETCH(QString, commandLine);
        QFETCH(QString, rebuilt);
        QCOMPARE(rebuildCommandLine(QStringLiteral("/opt/v 5/vlt"), commandLine), rebuilt);
        QCOMPARE(rebuildCommandLine(QString(), commandLine), commandLine);
    }

    void processArguments()
    {
        // 16 bytes with the final NUL, which is dropped before splitting. The empty argument and
        // "a b" get quotes; the one holding quote characters but no blank is passed on as it is.
        QCOMPARE(joinProcessArguments(QByteArray("vlt\0\0a b\0\xc3\xa4\0\"q\"\0", 16)),
                 QStringLiteral("vlt \"\" \"a b\" \u00e4 \"q\""));
        QCOMPARE(joinProcessArguments(QByteArray()), QString());
        quint32 parent = 0;
        QString name;
        // The process name may hold blanks and parentheses itself, so it ends at the last ")"; the
        // parent's pid is the second field after it, here 7.
        QVERIFY(LinuxBridgeProcesses::parseStat("42 (a) (b c) S 7 42 42 0", &parent, &name));
        QCOMPARE(parent, 7u);
        QCOMPARE(name, QStringLiteral("a) (b c"));
        // The state is there, but no parent pid follows it.
        QVERIFY(!LinuxBridgeProcesses::parseStat("42 (a) S", &parent, &name));
        QVERIFY(!LinuxBridgeProcesses::parseStat("garbage", &parent, &name));
    }

    void forwarded_data()
    {
        QTest::addColumn<QList<QByteArray>>("arguments");
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("text");
        // The minimized switch becomes --hidden whatever its case, the empty argument is dropped,
        // and only the text form gets quotes around the path with a blank.
        QTest::newRow("the Part's example")
            << QList<QByteArray>{"-MINIMIZED", "/home/u/a file.txt", ""}
            << QStringList{QStringLiteral("--hidden"), QStringLiteral("/home/u/a file.txt")}
            << QStringLiteral("--hidden \"/home/u/a file.txt\"");
        // Two dashes and a slash work like the single dash above, but only for the whole word:
        // "-minimizedx" passes unchanged.
        QTest::newRow("each minimized form")
            << QList<QByteArray>{"--Minimized", "/minimized", "-minimizedx"}
            << QStringList{QStringLiteral("--hidden"), QStringLiteral("--hidden"), QStringLiteral("-minimizedx")}
            << QStringLiteral("--hidden --hidden -minimizedx");
        // An argument already in quotes gets no second pair, although it holds a blank.
        QTest::newRow("quoted and UTF-8")
            << QList<QByteArray>{"\"a b\"", "\xc3\xa4 x"}
            << QStringList{QStringLiteral("\"a b\""), QStringLiteral("\u00e4 x")}
            << QStringLiteral("\"a b\" \"\u00e4 x\"");
        QTest::newRow("nothing") << QList<QByteArray>{} << QStringList{} << QString();
    }
    void forwarded()
    {
        QFETCH(QList<QByteArray>, arguments);
        QFETCH(QStringList, list);
        QFETCH(QString, text);
        // The list keeps arguments apart without added quotes; the text needs them to show where
        // an argument with blanks ends.
        QCOMPARE(forwardedArgumentList(arguments), list);
        QCOMPARE(forwardedArguments(arguments), text);
    }
};

// The class with Q_OBJECT is defined in this .cpp file, so the generated .moc has to be included
// after it.
QTEST_MAIN(TestVlt5BridgeParts)
#include "tst_vlt5bridgeparts.moc"
