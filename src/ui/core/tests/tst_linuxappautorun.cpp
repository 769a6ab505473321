/*
 * Checks LinuxAppAutorunManager, which switches autorun on and off by writing or removing the
 * desktop entry vlt.desktop. Most of the work happens in temporary directories: a test passes a
 * program path, arguments and a folder, then compares the manager's answers with the file on disk.
 * The quoting rows look at execValue() alone, and one test takes the folder from the environment.
 */
#include <QTemporaryDir>
#include <QtTest>

#include "core/linuxappautorunmanager.h"

namespace {
// Gives empty bytes when the file cannot be opened, so a check that some text is absent means
// something only next to one that finds text.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The folder must exist already. A failed QVERIFY leaves this helper only; the calling test goes
// on.
void writeAutostartFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}
} // namespace

class tst_LinuxAppAutorun : public QObject
{
    Q_OBJECT

private slots:
    void execQuotingFollowsDesktopEntryRules_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("space") << "/opt/my apps/vlt" << "\"/opt/my apps/vlt\" --hidden";
        // The quote in the path becomes \" by quoting and \\" by the string escape; the C++
        // literal escapes those three characters once more.
        QTest::newRow("quote and dollar") << "/opt/a\"b$c/vlt" << "\"/opt/a\\\\\"b\\\\$c/vlt\" --hidden";
        QTest::newRow("backtick") << "/opt/a`b/vlt" << "\"/opt/a\\\\`b/vlt\" --hidden";
        // The string escape runs before the quoting rule, so each quoting
        // backslash is doubled in the file.
        QTest::newRow("backslash") << "/opt/a\\b/vlt" << "\"/opt/a\\\\\\\\b/vlt\" --hidden";
        // A single percent sign would begin a field code in Exec, so it is doubled.
        QTest::newRow("percent") << "/opt/100%/vlt" << "\"/opt/100%%/vlt\" --hidden";
    }
    void execQuotingFollowsDesktopEntryRules()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QCOMPARE(LinuxAppAutorunManager(program, {"--hidden"}, "/nowhere").execValue(), exec);
    }

    void enableWritesEntryAndDisableRemovesIt()
    {
        QTemporaryDir dir;
        const QString folder = dir.path() + "/config/autostart"; // made on demand
        LinuxAppAutorunManager manager("/opt/my apps/vlt", {"--hidden"}, folder);
        QVERIFY(manager.isSupported());
        QVERIFY(!manager.isEnabled());
        // The result says whether the call did something, not whether autorun is now off.
        QVERIFY2(!manager.setEnabled(false), "nothing to switch off");

        QVERIFY(manager.setEnabled(true));
        QVERIFY(manager.isEnabled());
        QCOMPARE(readAll(folder + "/vlt.desktop"),
                 QByteArray("[Desktop Entry]\nType=Application\nName=Veltrane\nExec=\"/opt/my apps/vlt\" --hidden\n"
                            "Terminal=false\n"));

        QVERIFY(manager.setEnabled(false));
        QVERIFY(!QFile::exists(folder + "/vlt.desktop"));
        QVERIFY(!manager.isEnabled());
    }

    void foreignEntryCountsUntilHiddenAndIsReplaced()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + "/vlt.desktop";
        LinuxAppAutorunManager manager("/usr/bin/vlt", {"--hidden"}, dir.path());

        writeAutostartFile(path, "[Desktop Entry]\nExec=/old/place/vlt\n");
        QVERIFY2(manager.isEnabled(), "an older entry at another path still counts");
        // The spaces around the equals sign are deliberate: the key must be recognised with them.
        writeAutostartFile(path, "[Desktop Entry]\nExec=/old/place/vlt\nHidden = true\n");
        QVERIFY2(!manager.isEnabled(), "the desktop switched it off");
        writeAutostartFile(path, "[Desktop Entry]\nExec=/old/place/vlt\n[Desktop Action x]\nHidden=true\n");
        QVERIFY2(manager.isEnabled(), "Hidden of another group does not count");

        // The entry counts as enabled at this point, yet switching on must still rewrite it with
        // the current program.
        QVERIFY(manager.setEnabled(true));
        QVERIFY(readAll(path).contains("Exec=\"/usr/bin/vlt\" --hidden\n"));
        QVERIFY(!readAll(path).contains("/old/place"));
    }

    void defaultFolderFollowsXdgConfigHome()
    {
        QTemporaryDir dir;
        // Must be set before the manager is built. It stays set for the rest of the process, so
        // other tests pass their own folder.
        qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
        QCOMPARE(LinuxAppAutorunManager().entryFilePath(), dir.path() + "/autostart/vlt.desktop");
    }

    void unwritableFolderFails()
    {
        QTemporaryDir dir;
        // A regular file in the middle of the path keeps the folder from being made even for root,
        // whom permission bits would not stop.
        writeAutostartFile(dir.path() + "/file", "x");
        LinuxAppAutorunManager manager("/usr/bin/vlt", {"--hidden"}, dir.path() + "/file/autostart");
        QVERIFY(!manager.setEnabled(true));
        QVERIFY(!manager.isEnabled());
    }
};

QTEST_GUILESS_MAIN(tst_LinuxAppAutorun)
#include "tst_linuxappautorun.moc"
