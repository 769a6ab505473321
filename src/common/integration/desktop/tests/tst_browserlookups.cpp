/*
 * Checks browser lookup and the opening of store pages with fake shell scripts in place of
 * browsers. init points PATH at one temporary folder, addFake puts a script there, and the script
 * leaves its arguments in a record file that the test polls. Lookup must follow the folder's
 * content at each moment, and a browser kind without a page or program must start nothing. The
 * folder is shared by the tests, so init clears old scripts and records first.
 */
#include <QtTest>

#include <QTemporaryDir>

#include "appwebbrowsersintegration.h"
#include "browserhostconstants.h"
#include "desktoptesthome.h"
#include "knownwebbrowsers.h"

namespace {

const QString AddonPage = QString::fromLatin1(BrowserhostConstants::FirefoxAddonPage);
const QString ExtensionPage = QString::fromLatin1(BrowserhostConstants::ChromeExtensionPage);

} // namespace

// Browsers found on PATH: fake programs named after the Linux ones record
// the arguments they are started with.
class TstBrowserLookups : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void tableNamesLinuxPrograms();
    void storePageOpensInTheBrowser_data();
    void storePageOpensInTheBrowser();
    void installedFollowsPath();
    void nothingStartsWithoutPageOrProgram();

private:
    QString addFake(const QString& name, bool executable = true);
    QString recordOf(const QString& name) const { return m_dir.filePath(QStringLiteral("record-") + name); }

    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};

// Writes a script that records its arguments one to a line. Calling it again for the same name
// rewrites the script and can add the execute bit.
QString TstBrowserLookups::addFake(const QString& name, bool executable)
{
    const QString path = m_dir.filePath(QStringLiteral("bin/") + name);
    // The record is filled under a ".part" name and then renamed, "record-opera.part" to
    // "record-opera", so a poll never sees half of it. mv has its full path because PATH holds
    // only the fakes.
    const QByteArray script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + recordOf(name).toUtf8() + ".part'\n/bin/mv '"
                            + recordOf(name).toUtf8() + ".part' '" + recordOf(name).toUtf8() + "'\n";
    desktopTestWrite(path, script);
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        permissions |= QFile::ExeOwner;
    QFile::setPermissions(path, permissions);
    return path;
}

void TstBrowserLookups::init()
{
    QVERIFY(m_dir.isValid());
    QDir(m_dir.filePath(QStringLiteral("bin"))).removeRecursively();
    // The pattern also matches ".part" files left by a script that was cut short.
    for (const QString& entry : QDir(m_dir.path()).entryList({QStringLiteral("record-*")}, QDir::Files))
        QFile::remove(m_dir.filePath(entry));
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("bin"))));
    m_oldPath = qgetenv("PATH");
    // Replacing PATH rather than extending it hides the browsers installed on the machine.
    qputenv("PATH", m_dir.filePath(QStringLiteral("bin")).toUtf8());
}

void TstBrowserLookups::cleanup()
{
    qputenv("PATH", m_oldPath);
}

void TstBrowserLookups::tableNamesLinuxPrograms()
{
    QCOMPARE(KnownWebBrowsers::browserExeName(KnownWebBrowsers::Firefox), QStringLiteral("firefox"));
    QCOMPARE(KnownWebBrowsers::browserExeName(KnownWebBrowsers::Vivaldi), QStringLiteral("vivaldi"));
    QCOMPARE(KnownWebBrowsers::browserExeName(KnownWebBrowsers::Brave), QStringLiteral("brave-browser"));
    QVERIFY(KnownWebBrowsers::browserExeNames(KnownWebBrowsers::Chrome).contains(QStringLiteral("chromium")));
    QVERIFY(KnownWebBrowsers::browserExeNames(KnownWebBrowsers::Firefox).contains(QStringLiteral("firefox-esr")));
    // Numbers without a Linux program must give an empty name rather than some default.
    for (int unsupported : {0, 3, 5, 9, -1})
        QVERIFY(KnownWebBrowsers::browserExeName(unsupported).isEmpty());
}

void TstBrowserLookups::storePageOpensInTheBrowser_data()
{
    QTest::addColumn<int>("browser");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("page");
    // One browser kind appears with several programs: whichever of its names is on PATH must be
    // started.
    QTest::newRow("firefox") << int(KnownWebBrowsers::Firefox) << QStringLiteral("firefox") << AddonPage;
    QTest::newRow("firefox-esr") << int(KnownWebBrowsers::Firefox) << QStringLiteral("firefox-esr") << AddonPage;
    QTest::newRow("chrome") << int(KnownWebBrowsers::Chrome) << QStringLiteral("google-chrome") << ExtensionPage;
    QTest::newRow("chromium") << int(KnownWebBrowsers::Chrome) << QStringLiteral("chromium") << ExtensionPage;
    QTest::newRow("edge") << int(KnownWebBrowsers::Edge) << QStringLiteral("microsoft-edge") << ExtensionPage;
    QTest::newRow("opera") << int(KnownWebBrowsers::Opera) << QStringLiteral("opera") << ExtensionPage;
    QTest::newRow("vivaldi") << int(KnownWebBrowsers::Vivaldi) << QStringLiteral("vivaldi") << ExtensionPage;
    QTest::newRow("brave") << int(KnownWebBrowsers::Brave) << QStringLiteral("brave-browser") << ExtensionPage;
}

void TstBrowserLookups::storePageOpensInTheBrowser()
{
    QFETCH(int, browser);
    QFETCH(QString, program);
    QFETCH(QString, page);
    addFake(program);
    // No core is passed: opening a page and looking up a program must work without one.
    AppWebBrowsersIntegration integration(nullptr);
    integration.installExtension(KnownWebBrowsers::Browser(browser));
    // The page is the only argument: Linux browsers take it positionally.
    QTRY_COMPARE_WITH_TIMEOUT(desktopTestRead(recordOf(program)), page.toUtf8() + '\n', 10000);
}

// One integration object serves the whole test, so an answer remembered from an earlier check
// would fail a later one.
void TstBrowserLookups::installedFollowsPath()
{
    AppWebBrowsersIntegration integration(nullptr);
    QVERIFY(!integration.isBrowserInstalled(KnownWebBrowsers::Chrome));
    // A file with the right name but no execute bit is not an installed browser.
    addFake(QStringLiteral("chromium"), false);
    QVERIFY(!integration.isBrowserInstalled(KnownWebBrowsers::Chrome));
    addFake(QStringLiteral("chromium"));
    QVERIFY(integration.isBrowserInstalled(KnownWebBrowsers::Chrome));
    QVERIFY(!integration.isBrowserInstalled(KnownWebBrowsers::Firefox));
    QVERIFY(!integration.isBrowserInstalled(KnownWebBrowsers::Browser(3)));
    // Removing the program must turn the answer back at once.
    QFile::remove(m_dir.filePath(QStringLiteral("bin/chromium")));
    QVERIFY(!integration.isBrowserInstalled(KnownWebBrowsers::Chrome));
}

// Shows that nothing was started, by looking at which records exist after a known program has run.
void TstBrowserLookups::nothingStartsWithoutPageOrProgram()
{
    // A program for every name, so that only the missing page stops a start.
    for (const char* name : {"iexplore", "safari", "microsoftedge", "0", "3", "5"})
        addFake(QLatin1String(name));
    AppWebBrowsersIntegration integration(nullptr);
    for (int value : {0, 3, 5, 42})
        integration.installExtension(KnownWebBrowsers::Browser(value));
    // Firefox's page, but no Firefox on PATH.
    integration.installExtension(KnownWebBrowsers::Firefox);
    // Absence gives no event to wait for, so a marker is started last and its record ends the
    // wait. A program started wrongly earlier would have had that time to leave a record too.
    addFake(QStringLiteral("marker"));
    QProcess::startDetached(m_dir.filePath(QStringLiteral("bin/marker")), {QStringLiteral("done")});
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(recordOf(QStringLiteral("marker"))), 10000);
    // Partial records match as well, so even a fake that had only begun to write would show up
    // here.
    QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("record-*")}, QDir::Files),
             QStringList{QStringLiteral("record-marker")});
}

QTEST_GUILESS_MAIN(TstBrowserLookups)
#include "tst_browserlookups.moc"
