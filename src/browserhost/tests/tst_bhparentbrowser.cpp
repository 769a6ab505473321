/*
 * Checks how a process name is turned into a browser kind number, with -1 for no match. One test
 * feeds names straight to the detector. The other builds a real process chain: it copies a
 * launcher under a chosen name into a temporary directory, starts it with the probe's path as
 * argument and compares the number that arrives on standard output. Launcher and probe must lie
 * beside the test program.
 */
#include <QtTest>

#include "app/parentbrowserdetector.h"

class TestBhParentBrowser : public QObject
{
    Q_OBJECT
private slots:
    void kindForProcessName_data();
    void kindForProcessName();
    void detectsTheRealParent_data();
    void detectsTheRealParent();
};

void TestBhParentBrowser::kindForProcessName_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("kind");
    QTest::newRow("chrome.exe") << QByteArray("chrome.exe") << 2;
    QTest::newRow("msedge.exe") << QByteArray("msedge.exe") << 6;
    QTest::newRow("microsoftedge.exe") << QByteArray("microsoftedge.exe") << 5;
    // Letter case matters, so "Chrome" finds nothing where "chrome.exe" gives 2.
    QTest::newRow("case counts") << QByteArray("Chrome") << -1;
    // The text holds two browser names; the number that chrome.exe gives must win.
    QTest::newRow("chrome before opera") << QByteArray("operachrome") << 2;
    QTest::newRow("firefox-esr") << QByteArray("firefox-esr") << 1;
    QTest::newRow("chromium") << QByteArray("chromium") << 2;
    QTest::newRow("vivaldi-bin") << QByteArray("vivaldi-bin") << 7;
    QTest::newRow("brave") << QByteArray("brave") << 8;
    QTest::newRow("plain edge") << QByteArray("edge") << 6;
    QTest::newRow("a shell") << QByteArray("bash") << -1;
    QTest::newRow("empty") << QByteArray() << -1;
}

void TestBhParentBrowser::kindForProcessName()
{
    QFETCH(QByteArray, name);
    QFETCH(int, kind);
    QCOMPARE(ParentBrowserDetector::kindForProcessName(name), kind);
}

void TestBhParentBrowser::detectsTheRealParent_data()
{
    QTest::addColumn<QString>("launcherName");
    QTest::addColumn<QByteArray>("printed");
    QTest::newRow("chromium") << "chromium" << QByteArray("2\n");
    QTest::newRow("firefox-esr") << "firefox-esr" << QByteArray("1\n");
    QTest::newRow("bash") << "bash" << QByteArray("-1\n");
}

// A copy, not a link: /proc names the file the process runs from.
void TestBhParentBrowser::detectsTheRealParent()
{
    QFETCH(QString, launcherName);
    QFETCH(QByteArray, printed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString testsDir = QCoreApplication::applicationDirPath();
    const QString launcher = dir.filePath(launcherName);
    QVERIFY(QFile::copy(testsDir + "/parentbrowserlauncher", launcher));
    // The owner's execute bit is added to the copied permissions, since the copy has to be started
    // as a program.
    QVERIFY(QFile::setPermissions(launcher, QFile::permissions(launcher) | QFileDevice::ExeOwner));

    QProcess process;
    process.start(launcher, {testsDir + "/parentbrowserprobe"});
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);
    // The line break belongs to the expected bytes, so the output must be the number and nothing
    // else.
    QCOMPARE(process.readAllStandardOutput(), printed);
}

QTEST_MAIN(TestBhParentBrowser)
#include "tst_bhparentbrowser.moc"
