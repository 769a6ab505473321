/*
 * Checks the manifests at three levels: the exact bytes of the text, the installer's comparison of
 * a file with a manifest, and whole install runs through AppWebBrowsersIntegration. Each test
 * starts from a new temporary home that holds only Chromium's and Firefox's profile folders. A
 * call of runInstall stands for one program start, because it builds a new integration object on
 * the same core and home. The tests then repeat runs after changing profiles, settings or files,
 * to show what is written, repaired, left alone or taken away.
 */
#include <QtTest>

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/qt/abstracterror.h"
#include "appqsettings.h"
#include "appwebbrowsersintegration.h"
#include "browserhostconstants.h"
#include "browserhostinstallcontext.h"
#include "browserhostmanifest.h"
#include "desktoptesthome.h"
#include "linuxbrowserhostmanifestinstaller.h"

namespace {

// The whole file as Chrome must get it. In the C++ source "\\/" stands for the two characters "\/"
// in the file, and the line feed after the last brace belongs to the text.
const QByteArray ChromeText = "{\n"
                              "  \"allowed_origins\": [\n"
                              "    \"chrome-extension:\\/\\/kpgjcmfbgehmaojlffbijcohinbanpdk\\/\",\n"
                              "    \"chrome-extension:\\/\\/obmjhpbkfjbioebbcgnnlmoknaingddb\\/\"\n"
                              "  ],\n"
                              "  \"description\": \"Veltrane\",\n"
                              "  \"name\": \"org.veltrane.browserhost\",\n"
                              "  \"path\": \"\\/opt\\/Veltrane\\/browserhost\",\n"
                              "  \"type\": \"stdio\"\n"
                              "}\n";

// The same values as in ChromeText; just the slashes differ, being written plain.
const QByteArray BraveText = "{\n"
                             "  \"allowed_origins\": [\n"
                             "    \"chrome-extension://kpgjcmfbgehmaojlffbijcohinbanpdk/\",\n"
                             "    \"chrome-extension://obmjhpbkfjbioebbcgnnlmoknaingddb/\"\n"
                             "  ],\n"
                             "  \"description\": \"Veltrane\",\n"
                             "  \"name\": \"org.veltrane.browserhost\",\n"
                             "  \"path\": \"/opt/Veltrane/browserhost\",\n"
                             "  \"type\": \"stdio\"\n"
                             "}\n";

// Firefox has another list key and bare add-on ids in place of origins, but escapes slashes as
// Chrome's form does.
const QByteArray FirefoxText = "{\n"
                               "  \"allowed_extensions\": [\n"
                               "    \"browserhost@veltrane.org\",\n"
                               "    \"browserhost2@veltrane.org\"\n"
                               "  ],\n"
                               "  \"description\": \"Veltrane\",\n"
                               "  \"name\": \"org.veltrane.browserhost\",\n"
                               "  \"path\": \"\\/opt\\/Veltrane\\/browserhost\",\n"
                               "  \"type\": \"stdio\"\n"
                               "}\n";

// The 16 letters "a" to "p" twice, which makes a valid id of 32.
const char UnpackedId[] = "abcdefghijklmnopabcdefghijklmnop";

// No expected text contains "/unused", so a manifest that took its path from one of the first two
// fields would fail the byte comparison.
BrowserhostInstallContext fixedContext(const std::string& path = "/opt/Veltrane/browserhost",
                                       const std::string& unpacked = {})
{
    return {"/unused", "/unused", path, unpacked};
}

// The host name is spelled out here, so changing BrowserhostConstants::HostName alone makes the
// file checks fail.
QString hostFile(const QString& folder)
{
    return folder + QStringLiteral("/org.veltrane.browserhost.json");
}

// What one install or removal reported. Without a report doInstall stays false, which the
// first-run test would notice.
struct InstallRun
{
    bool doInstall = false;
    AbstractError error;
};

} // namespace

// The manifests as the browsers read them, in a temporary home holding the
// profile folders of some browsers only.
class TstBrowserManifests : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void textIsByteExact_data();
    void textIsByteExact();
    void installedTestComparesValuesNotLayout_data();
    void installedTestComparesValuesNotLayout();
    void firstRunWritesPresentProfilesOnly();
    void secondRunWritesNothing();
    void unpackedIdAddsAndDropsAnOrigin_data();
    void unpackedIdAddsAndDropsAnOrigin();
    void removalWithNothingInstalledSucceeds();
    void damagedFilesAreRewrittenOnce_data();
    void damagedFilesAreRewrittenOnce();
    void switchedOffBrowserStaysOffAcrossStarts();

private:
    InstallRun runInstall(bool doInstall);
    QString home(const QString& relative) const { return QDir(m_home->path()).filePath(relative); }

    std::unique_ptr<QTemporaryDir> m_home;
    QSharedPointer<CommonAppCoreHelper> m_core;
    QString m_hostPath;
};

void TstBrowserManifests::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    desktopTestUseHome(m_home->path());
    QVERIFY(desktopTestMakeBrowserProfiles(m_home->path()));
    m_core = desktopTestCore(home("program"));
    // The path the manifests must name. No program is put there: writing a manifest needs the
    // path, not the file.
    m_hostPath = home("program/browserhost");
}

// Runs one install or removal and returns its report. The integration object is new each time, so
// anything remembered between calls must have come through the core's settings or the disk.
InstallRun TstBrowserManifests::runInstall(bool doInstall)
{
    AppWebBrowsersIntegration integration(m_core);
    InstallRun run;
    bool finished = false;
    // The connection stands before the call because the report arrives during install, in this
    // same thread; no event loop is run to wait for it.
    connect(&integration, &AppWebBrowsersIntegration::installFinished, this,
            [&](bool install, AbstractError error) {
                run = {install, error};
                finished = true;
            });
    integration.install(doInstall);
    if (!finished)
        qWarning("install did not report");
    return run;
}

void TstBrowserManifests::textIsByteExact_data()
{
    QTest::addColumn<int>("browser");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("unpacked");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("chrome") << int(KnownWebBrowsers::Chrome) << QByteArray("/opt/Veltrane/browserhost")
                            << QByteArray() << ChromeText;
    QTest::newRow("brave") << int(KnownWebBrowsers::Brave) << QByteArray("/opt/Veltrane/browserhost") << QByteArray()
                           << BraveText;
    QTest::newRow("firefox") << int(KnownWebBrowsers::Firefox) << QByteArray("/opt/Veltrane/browserhost")
                             << QByteArray() << FirefoxText;
    // The second origin is the last in the list and has no comma. The replacement gives it one and
    // adds the unpacked id as a third origin, so the id must come after the fixed ones.
    QByteArray withUnpacked = ChromeText;
    withUnpacked.replace("ddb\\/\"\n", "ddb\\/\",\n    \"chrome-extension:\\/\\/abcdefghijklmnopabcdefghijklmnop\\/\"\n");
    QTest::newRow("chrome, unpacked id") << int(KnownWebBrowsers::Chrome) << QByteArray("/opt/Veltrane/browserhost")
                                         << QByteArray(UnpackedId) << withUnpacked;
    // Firefox lists add-ons only: the unpacked Chrome id is not its.
    QTest::newRow("firefox, unpacked id") << int(KnownWebBrowsers::Firefox)
                                          << QByteArray("/opt/Veltrane/browserhost") << QByteArray(UnpackedId)
                                          << FirefoxText;
    QByteArray odd = ChromeText;
    odd.replace("\\/opt\\/Veltrane\\/browserhost", "\\/opt\\/a \\\"b\\\\c\\t\\u0001\\u007f\xc3\xa9\\/browserhost");
    QTest::newRow("escapes in the path") << int(KnownWebBrowsers::Chrome)
                                         << QByteArray("/opt/a \"b\\c\t\x01\x7f\xc3\xa9/browserhost") << QByteArray()
                                         << odd;
}

void TstBrowserManifests::textIsByteExact()
{
    QFETCH(int, browser);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, unpacked);
    QFETCH(QByteArray, text);
    const auto kind = KnownWebBrowsers::Browser(browser);
    const BrowserhostManifest manifest =
        BrowserhostManifest::forBrowser(kind, fixedContext(path.toStdString(), unpacked.toStdString()));
    QCOMPARE(QByteArray::fromStdString(manifest.toText(kind)), text);
    // The text must also read back to an equal manifest. This holds for the unpacked rows too,
    // since the comparison leaves out the separate id field and sees the lists.
    BrowserhostManifest read;
    QVERIFY(read.fromText(kind, manifest.toText(kind)));
    QVERIFY(read == manifest);
}

// Each row is a file's content and whether it counts as installed. Layout, key order and extra
// keys may differ, while values, their types and the order of origins may not.
void TstBrowserManifests::installedTestComparesValuesNotLayout_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("installed");
    QTest::newRow("as written") << ChromeText << true;
    QTest::newRow("keys re-ordered, plain slashes, one line")
        << QByteArray("{\"type\":\"stdio\",\"path\":\"/opt/Veltrane/browserhost\",\"name\":\"org.veltrane.browserhost\","
                      "\"description\":\"Veltrane\",\"allowed_origins\":[\"chrome-extension://"
                      "kpgjcmfbgehmaojlffbijcohinbanpdk/\",\"chrome-extension://obmjhpbkfjbioebbcgnnlmoknaingddb/\"]}")
        << true;
    // Only the opening brace is followed by a line feed, so the key is added once, at the top.
    QTest::newRow("an extra key") << QByteArray(ChromeText).replace("{\n", "{\n  \"comment\": 1,\n") << true;
    // Swaps the two ids by way of "XXXX". Replacing one directly by the other would leave two
    // equal ids, and the next replacement would change both.
    QTest::newRow("origins re-ordered")
        << QByteArray(ChromeText)
               .replace("kpgjcmfbgehmaojlffbijcohinbanpdk", "XXXX")
               .replace("obmjhpbkfjbioebbcgnnlmoknaingddb", "kpgjcmfbgehmaojlffbijcohinbanpdk")
               .replace("XXXX", "obmjhpbkfjbioebbcgnnlmoknaingddb")
        << false;
    // Turns the path into "/opt/other"; the description also says Veltrane but is not matched, as
    // no slash follows it.
    QTest::newRow("another path") << QByteArray(ChromeText).replace("Veltrane\\/browserhost", "other") << false;
    QTest::newRow("not JSON") << QByteArray("{\"allowed_origins\": [") << false;
    // One number among the origins must spoil the whole file, not just be skipped.
    QTest::newRow("origins not strings") << QByteArray(ChromeText).replace("\"chrome-extension:\\/\\/obm"
                                                                           "jhpbkfjbioebbcgnnlmoknaingddb\\/\"",
                                                                           "7")
                                         << false;
    // The manifest's type field defaults to "stdio", so this row shows that a missing key is not
    // made good by that default.
    QTest::newRow("type missing") << QByteArray(ChromeText).replace(",\n  \"type\": \"stdio\"", "") << false;
    // Valid JSON, but not an object at the top.
    QTest::newRow("an array") << QByteArray("[]") << false;
}

void TstBrowserManifests::installedTestComparesValuesNotLayout()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, installed);
    const QString folder = home(".config/chromium/NativeMessagingHosts");
    // Chromium's is the one profile present among those the installer tries for Chrome, so this
    // single file decides the answer.
    QVERIFY(desktopTestWrite(hostFile(folder), text));
    LinuxBrowserhostManifestInstaller installer(home(".config").toStdString(), m_home->path().toStdString());
    const BrowserhostManifest manifest = BrowserhostManifest::forBrowser(KnownWebBrowsers::Chrome, fixedContext());
    QCOMPARE(installer.isInstalled(KnownWebBrowsers::Chrome, manifest, BrowserhostConstants::HostName), installed);
}

// Adds profile folders between runs and checks that files follow them: first Chromium and Firefox,
// then Brave, then the rest of the family, and at last a removal of them all.
void TstBrowserManifests::firstRunWritesPresentProfilesOnly()
{
    const InstallRun run = runInstall(true);
    QVERIFY(run.doInstall);
    QCOMPARE(run.error.code, 0);
    // Expected bytes come from toText, which textIsByteExact ties to fixed texts; here the
    // question is where the files land.
    BrowserhostManifest expected =
        BrowserhostManifest::forBrowser(KnownWebBrowsers::Chrome, fixedContext(m_hostPath.toStdString()));
    QCOMPARE(desktopTestRead(hostFile(home(".config/chromium/NativeMessagingHosts"))),
             QByteArray::fromStdString(expected.toText(KnownWebBrowsers::Chrome)));
    expected = BrowserhostManifest::forBrowser(KnownWebBrowsers::Firefox, fixedContext(m_hostPath.toStdString()));
    QCOMPARE(desktopTestRead(hostFile(home(".mozilla/native-messaging-hosts"))),
             QByteArray::fromStdString(expected.toText(KnownWebBrowsers::Firefox)));
    // No folder for a browser the user lacks.
    for (const char* absent : {".config/google-chrome", ".config/microsoft-edge", ".config/vivaldi", ".config/opera",
                               ".config/BraveSoftware"})
        QVERIFY2(!QFileInfo::exists(home(absent)), absent);

    // A browser installed later gets its file at the next run, in its own form.
    QVERIFY(QDir().mkpath(home(".config/BraveSoftware/Brave-Browser")));
    QCOMPARE(runInstall(true).error.code, 0);
    expected = BrowserhostManifest::forBrowser(KnownWebBrowsers::Brave, fixedContext(m_hostPath.toStdString()));
    const QByteArray brave = desktopTestRead(hostFile(home(".config/BraveSoftware/Brave-Browser/NativeMessagingHosts")));
    QCOMPARE(brave, QByteArray::fromStdString(expected.toText(KnownWebBrowsers::Brave)));
    // Brave's file must not be Chrome's form under another folder, so no escaped slash may appear.
    QVERIFY(!brave.contains("\\/"));
    // Every other browser of the Chromium family reads Chrome's form.
    const QStringList family = {".config/google-chrome", ".config/microsoft-edge", ".config/vivaldi",
                                ".config/opera"};
    for (const QString& profile : family)
        QVERIFY(QDir().mkpath(home(profile)));
    QCOMPARE(runInstall(true).error.code, 0);
    expected = BrowserhostManifest::forBrowser(KnownWebBrowsers::Chrome, fixedContext(m_hostPath.toStdString()));
    for (const QString& profile : family)
        QCOMPARE(desktopTestRead(hostFile(home(profile + "/NativeMessagingHosts"))),
                 QByteArray::fromStdString(expected.toText(KnownWebBrowsers::Chrome)));

    // Removal takes every file back and leaves the profiles alone.
    QCOMPARE(runInstall(false).error.code, 0);
    // The profiles made above stay in place, so removal has to find a file in each of them.
    for (const QString& profile : family)
        QVERIFY(!QFileInfo::exists(hostFile(home(profile + "/NativeMessagingHosts"))));
    QVERIFY(!QFileInfo::exists(hostFile(home(".config/chromium/NativeMessagingHosts"))));
    QVERIFY(!QFileInfo::exists(hostFile(home(".mozilla/native-messaging-hosts"))));
    QVERIFY(!QFileInfo::exists(hostFile(home(".config/BraveSoftware/Brave-Browser/NativeMessagingHosts"))));
    // Removal deletes manifest files and not the browser's own profile folder.
    QVERIFY(QFileInfo(home(".config/chromium")).isDir());
}

// Shows by modification times that a run over good files leaves them untouched.
void TstBrowserManifests::secondRunWritesNothing()
{
    QCOMPARE(runInstall(true).error.code, 0);
    const QStringList files = {hostFile(home(".config/chromium/NativeMessagingHosts")),
                               hostFile(home(".mozilla/native-messaging-hosts"))};
    // The files are dated three days back, because a rewrite within the same second as the first
    // write could not be told apart.
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-3);
    for (const QString& path : files) {
        QFile file(path);
        // ReadWrite keeps the content; WriteOnly alone would empty the file, and the next run
        // would then rightly rewrite it.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    QCOMPARE(runInstall(true).error.code, 0);
    // Compared in whole seconds, as a file system may not keep finer times.
    for (const QString& path : files)
        QCOMPARE(QFileInfo(path).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
}

void TstBrowserManifests::unpackedIdAddsAndDropsAnOrigin_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("added");
    QTest::newRow("valid") << QString::fromLatin1(UnpackedId) << true;
    // 32 letters, but the last is "q", one past the allowed range.
    QTest::newRow("letter beyond p") << QStringLiteral("abcdefghijklmnopabcdefghijklmnoq") << false;
    // Allowed letters, but 16 of them instead of 32.
    QTest::newRow("too short") << QStringLiteral("abcdefghijklmnop") << false;
    // The right length, but the letters must be lower case.
    QTest::newRow("upper case") << QStringLiteral("ABCDEFGHIJKLMNOPABCDEFGHIJKLMNOP") << false;
    // Slashes and dots must never reach an origin; this id is also one character short, at 31.
    QTest::newRow("a path in it") << QStringLiteral("abcdefghijklmnop/../../abcdefgh") << false;
}

// Sets the id, runs again, then removes the setting and runs once more. The first file is kept as
// the measure: a refused id must leave it byte for byte the same, and dropping an accepted one
// must bring it back.
void TstBrowserManifests::unpackedIdAddsAndDropsAnOrigin()
{
    QFETCH(QString, id);
    QFETCH(bool, added);
    const QString chromeFile = hostFile(home(".config/chromium/NativeMessagingHosts"));
    QCOMPARE(runInstall(true).error.code, 0);
    const QByteArray plain = desktopTestRead(chromeFile);

    m_core->qsettings()->setValue(QStringLiteral("chromeUnpackedExtensionId"), id);
    m_core->qsettings()->sync();
    QCOMPARE(runInstall(true).error.code, 0);
    const QByteArray withId = desktopTestRead(chromeFile);
    QCOMPARE(withId.contains("chrome-extension:\\/\\/" + id.toLatin1() + "\\/"), added);
    QCOMPARE(withId == plain, !added);
    // Two origins are fixed, and an accepted id makes the third. The count would also catch a
    // refused id that was written in some altered form.
    QCOMPARE(withId.count("chrome-extension:"), added ? 3 : 2);
    // The id belongs to the Chromium family and must not show in Firefox's file, valid or not.
    QVERIFY(!desktopTestRead(hostFile(home(".mozilla/native-messaging-hosts"))).contains(id.toLatin1()));

    m_core->qsettings()->remove(QStringLiteral("chromeUnpackedExtensionId"));
    QCOMPARE(runInstall(true).error.code, 0);
    QCOMPARE(desktopTestRead(chromeFile), plain);
}

// A removal with no files to remove is a success, and it must not leave new files behind.
void TstBrowserManifests::removalWithNothingInstalledSucceeds()
{
    const InstallRun run = runInstall(false);
    QVERIFY(!run.doInstall);
    QCOMPARE(run.error.code, 0);
    // Either state will do: no hosts folder, or an empty one.
    QVERIFY(!QFileInfo::exists(home(".config/chromium/NativeMessagingHosts")) ||
            QDir(home(".config/chromium/NativeMessagingHosts")).isEmpty());
}

// Code 0 marks damage that the next install repairs, code 1 damage it cannot get past and must
// report.
void TstBrowserManifests::damagedFilesAreRewrittenOnce_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("code");
    QTest::newRow("not JSON") << QStringLiteral("text") << 0;
    QTest::newRow("origins not strings") << QStringLiteral("numbers") << 0;
    // 1 MiB is over the installer's limit of 64 KiB, so the file is turned down by its size before
    // it is parsed.
    QTest::newRow("a 1 MiB file") << QStringLiteral("huge") << 0;
    QTest::newRow("a dangling symlink") << QStringLiteral("dangling") << 0;
    // A folder cannot be replaced by a file of the same name, so the write fails and the folder
    // stays.
    QTest::newRow("a folder under the name") << QStringLiteral("folder") << 1;
    // Here the hosts folder exists but takes no new entry, so no manifest can be created in it.
    QTest::newRow("a read-only hosts folder") << QStringLiteral("readonly") << 1;
}

// Damages Chromium's file in one way, then checks three things: the damage is noticed, one install
// repairs or reports it, and Firefox's file is written in either case.
void TstBrowserManifests::damagedFilesAreRewrittenOnce()
{
    QFETCH(QString, damage);
    QFETCH(int, code);
    const QString folder = home(".config/chromium/NativeMessagingHosts");
    const QString file = hostFile(folder);
    const QString linkTarget = home("elsewhere/target.json");
    // The hosts folder is made first because the link is created directly inside it.
    QVERIFY(QDir().mkpath(folder));
    if (damage == QLatin1String("text"))
        QVERIFY(desktopTestWrite(file, "not json at all"));
    else if (damage == QLatin1String("numbers"))
        QVERIFY(desktopTestWrite(file, "{\"allowed_origins\":[1,2],\"description\":\"Veltrane\",\"name\":\"x\","
                                       "\"path\":\"/p\",\"type\":\"stdio\"}"));
    else if (damage == QLatin1String("huge"))
        QVERIFY(desktopTestWrite(file, QByteArray(1024 * 1024, ' ') + ChromeText));
    else if (damage == QLatin1String("dangling"))
        QVERIFY(QFile::link(linkTarget, file));
    else if (damage == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(file));
    // Declared before the folder is locked, so that a check failing later still unlocks it on the
    // way out.
    DesktopTestFolderLock lock;
    if (damage == QLatin1String("readonly")) {
        if (!desktopTestLockFolder(folder, true))
            QSKIP("neither permissions nor the immutable flag make the folder read-only here");
        // Set only after the lock took hold; when it did not, desktopTestLockFolder has already
        // undone its own changes.
        lock.folder = folder;
    }

    // A separate installer on the same folders judges the file before and after the run, apart
    // from what the run itself reports.
    LinuxBrowserhostManifestInstaller installer(home(".config").toStdString(), m_home->path().toStdString());
    const BrowserhostManifest manifest =
        BrowserhostManifest::forBrowser(KnownWebBrowsers::Chrome, fixedContext(m_hostPath.toStdString()));
    // Each kind of damage must count as not installed, or the install would skip the file. In the
    // read-only case there is simply no file yet.
    QVERIFY(!installer.isInstalled(KnownWebBrowsers::Chrome, manifest, BrowserhostConstants::HostName));

    const InstallRun run = runInstall(true);
    QCOMPARE(run.error.code, code);
    if (code != 0)
        QCOMPARE(run.error.category, std::string("GenericError"));
    // The other browsers' files are written whatever befell this one.
    QVERIFY(QFileInfo(hostFile(home(".mozilla/native-messaging-hosts"))).isFile());
    QCOMPARE(installer.isInstalled(KnownWebBrowsers::Chrome, manifest, BrowserhostConstants::HostName), code == 0);
    if (code == 0) {
        // The link itself must be gone: reading through it could give the right bytes from the
        // wrong place.
        QVERIFY(!QFileInfo(file).isSymLink());
        QCOMPARE(desktopTestRead(file), QByteArray::fromStdString(manifest.toText(KnownWebBrowsers::Chrome)));
    }
    // Nothing written through a link, far from the hosts folder.
    QVERIFY(!QFileInfo::exists(linkTarget));
}

// The user's switch for one browser takes its files away now and at every
// later start, and leaves the other browsers' files alone.
void TstBrowserManifests::switchedOffBrowserStaysOffAcrossStarts()
{
    // A normal install comes first, so that switching off has files to remove and Firefox's text
    // can be kept for later.
    QCOMPARE(runInstall(true).error.code, 0);
    const QString firefox = hostFile(home(".mozilla/native-messaging-hosts"));
    const QString chromium = hostFile(home(".config/chromium/NativeMessagingHosts"));
    const QByteArray firefoxText = desktopTestRead(firefox);
    QVERIFY(!firefoxText.isEmpty());

    {
        // This object lives only within the braces; the checks after them see what was stored, not
        // what it remembered.
        AppWebBrowsersIntegration integration(m_core);
        QSignalSpy switched(&integration, &AppWebBrowsersIntegration::manifestSwitched);
        // Edge reads Chrome's file: it has no switch of its own.
        integration.enableManifest(KnownWebBrowsers::Edge, false);
        // A refused switch is silent, and Chrome's own setting stays on.
        QCOMPARE(switched.count(), 0);
        QVERIFY(integration.isManifestEnabled(KnownWebBrowsers::Chrome));
        QVERIFY(!integration.isManifestEnabled(KnownWebBrowsers::Edge));

        integration.enableManifest(KnownWebBrowsers::Firefox, false);
        // The accepted switch reports at once with the browser, the new state and the error, and
        // the file is gone by then without an install call.
        QCOMPARE(switched.count(), 1);
        QCOMPARE(switched.at(0).at(0).value<KnownWebBrowsers::Browser>(), KnownWebBrowsers::Firefox);
        QCOMPARE(switched.at(0).at(1).toBool(), false);
        QCOMPARE(switched.at(0).at(2).value<AbstractError>().code, 0);
        QVERIFY(!QFileInfo::exists(firefox));
        QVERIFY(QFileInfo(chromium).isFile());
    }
    // Looks the choice up by its key through a second settings object on the same file, apart from
    // the integration class.
    QSettings ini(m_core->qsettings()->filePath(), QSettings::IniFormat);
    QCOMPARE(ini.value(QStringLiteral("browserHostsOff")).toString(), QStringLiteral("1"));

    // The next start: the choice holds, and a file put back by hand goes again.
    QVERIFY(desktopTestWrite(firefox, firefoxText));
    // With the browser switched off, an install run removes its file, and this counts as success,
    // not as an error.
    QCOMPARE(runInstall(true).error.code, 0);
    QVERIFY(!QFileInfo::exists(firefox));
    QVERIFY(QFileInfo(chromium).isFile());

    // A new object must already know the choice before anything is called on it.
    AppWebBrowsersIntegration integration(m_core);
    QVERIFY(!integration.isManifestEnabled(KnownWebBrowsers::Firefox));
    // Switching on writes the file at once, with the same bytes as before, and needs no install
    // call.
    integration.enableManifest(KnownWebBrowsers::Firefox, true);
    QCOMPARE(desktopTestRead(firefox), firefoxText);
    QVERIFY(integration.isManifestEnabled(KnownWebBrowsers::Firefox));
    // A later start must keep the file, which shows that the stored choice was lifted too.
    QCOMPARE(runInstall(true).error.code, 0);
    QCOMPARE(desktopTestRead(firefox), firefoxText);
}

// A main without a GUI is enough: the tests work on files, settings and signals, so no display is
// needed.
QTEST_GUILESS_MAIN(TstBrowserManifests)
#include "tst_browsermanifests.moc"
