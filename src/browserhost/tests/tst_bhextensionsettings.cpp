/*
 * Checks how WebExtensionSettingsManager turns the Wb values of the main program into the
 * extension's settings and writes posted settings back. Before a test, init() starts a client
 * module without data folders and seeds its settings mirror; the test then builds a manager on
 * that client and counts signals with spies. The last test builds a second client that has a data
 * folder, so that a post ends in a database. A client has to be initialized, and its settings
 * initializer present, before a manager is built on it.
 */
#include <QtTest>

#include "app/appclientmodule.h"
#include "app/appclientsettingsinitializer.h"
#include "appcoreconfig.h"
#include "appdataaccesshelper.h"
#include "appsettingsmanager.h"
#include "portableversionmanager.h"
#include "qt/db/qtappsettingsinmemorymanager.h"
#include "qt/misc/qtappconfigbase.h"
#include "settings/webextensionsettingsmanager.h"

namespace {

// The main program's data folder, in the test's temporary folder.
class EsDataFolder : public QtAppConfigBase
{
public:
    explicit EsDataFolder(QString dir) : m_dir(std::move(dir)) {}
    QDir localDataDir() const override { return QDir(m_dir); }

private:
    QString m_dir;
};

} // namespace

class TestBhExtensionSettings : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void loadsBySwitches();
    void storesOnlyRealChanges();
    void postsReachTheDatabaseWithTheirSource();

private:
    QSharedPointer<QTemporaryDir> m_runtime;
    QSharedPointer<AppClientModule> m_client;
};

void TestBhExtensionSettings::init()
{
    m_runtime = QSharedPointer<QTemporaryDir>::create();
    // Set before the client is created, so that whatever it looks up in the runtime folder is
    // looked up in this empty one.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
    // No folders: the mirror is all there is.
    m_client = QSharedPointer<AppClientModule>::create(nullptr, nullptr);
    m_client->setProgramFolder(m_runtime->path());
    m_client->initialize(true);
    // The initializer may appear only after events have been processed, hence the retrying check
    // instead of a plain one.
    QTRY_VERIFY(m_client->settingsInitializer());
    // The switch for unwanted hosts is left out on purpose of the checks below: its list loads
    // while skipServersEnabled stays false. The "x" is neither "0" nor "1" and loads as false into
    // allowDownload.
    m_client->settings()->setValues({{"WbInterceptDownloads", "1"},
                                     {"WbAbortedInterceptedDownloadForwardToBrowser", "x"},
                                     {"WbDontInterceptTooSmallDownloads", "0"},
                                     {"WbDownloadsTooSmallSizeValue", "500"},
                                     {"WbDontInterceptDownloadsWithUnwantedExtensions", "1"},
                                     {"WbDownloadsUnwantedExtensionsList", "exe msi"},
                                     {"WbDownloadsUnwantedHostsList", "ads.example"}},
                                    "vlt");
}

void TestBhExtensionSettings::cleanup()
{
    m_client->initialize(false);
    m_client.reset();
}

void TestBhExtensionSettings::loadsBySwitches()
{
    WebExtensionSettingsManager manager(m_client);
    QSignalSpy initialized(&manager, &WebExtensionSettingsManager::initialized);
    // Constructing the manager loads nothing; the settings are valid from initialize() on.
    QVERIFY(!manager.isInitialized());
    manager.initialize();
    QCOMPARE(initialized.size(), 1);
    const auto& m = manager.settings().browser.monitor;
    QVERIFY(m.enable);
    QVERIFY(!m.allowDownload);
    // A size with its switch off loads as none; the server list loads whatever its switch.
    QCOMPARE(m.skipSmallerThan, 0u);
    QCOMPARE(m.skipExtensions, "exe msi");
    QVERIFY(!m.skipServersEnabled);
    QCOMPARE(m.skipServers, "ads.example");
    QCOMPARE(m_client->settingsInitializer()->isInitialized(), true);
    // A second call is a no-op: the signal count stays at 1.
    manager.initialize();
    QCOMPARE(initialized.size(), 1);
}

void TestBhExtensionSettings::storesOnlyRealChanges()
{
    WebExtensionSettingsManager manager(m_client);
    manager.initialize();
    QSignalSpy changed(&manager, &WebExtensionSettingsManager::settingsChanged);
    QSignalSpy mirrorChanges(m_client->settings().data(), &QtAppAbstractSettingsManager::valuesChanged);

    // Storing what the manager already holds must not emit, or an unchanged post would look like a
    // change.
    manager.setSettings(manager.settings(), true);
    QCOMPARE(changed.size(), 0);
    // Another setting of the main program reloads, and nothing differs.
    m_client->settings()->setValues({{"LocaleName", "de"}}, "vlt");
    QCOMPARE(changed.size(), 0);

    WebExtensionSettings posted = manager.settings();
    posted.browser.menu.dlvideo = false;
    posted.browser.monitor.skipServersEnabled = false;
    posted.browser.monitor.skipServers = "other.example";
    posted.browser.monitor.skipExtensions.clear();
    // Drops what the LocaleName write recorded, so that the count below covers the post alone.
    mirrorChanges.clear();
    manager.setSettings(posted, true);
    QCOMPARE(changed.size(), 1);
    // The flag is true for a change made through setSettings(posted, true) and false for one that
    // came from the mirror, as the end of this test shows.
    QCOMPARE(changed[0][0].toBool(), true);
    QCOMPARE(mirrorChanges.size(), 1);
    QCOMPARE(mirrorChanges[0][1].toString(), "WebExtensionSettingsManager");
    const auto mirror = m_client->settings();
    // Switched off, a filter writes "0" to its switch and leaves the stored list alone:
    // "other.example" is not written, and the emptied extension list does not erase "exe msi".
    QCOMPARE(mirror->value("WbDontInterceptDownloadsFromUnwantedHosts"), "0");
    QCOMPARE(mirror->value("WbDownloadsUnwantedHostsList"), "ads.example");
    QCOMPARE(mirror->value("WbDontInterceptDownloadsWithUnwantedExtensions"), "0");
    QCOMPARE(mirror->value("WbDownloadsUnwantedExtensionsList"), "exe msi");
    // Its own write is not taken for a change of the main program: the
    // posted server list stays until the next reload.
    QCOMPARE(manager.settings().browser.monitor.skipServers, "other.example");

    m_client->settings()->setValues({{"WbInterceptDownloads", "0"}}, "vlt");
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed[1][0].toBool(), false);
    QVERIFY(!manager.settings().browser.monitor.enable);
    // The reload takes over the main program's values but keeps the menu choice posted earlier.
    QVERIFY(!manager.settings().browser.menu.dlvideo);
}

void TestBhExtensionSettings::postsReachTheDatabaseWithTheirSource()
{
    // No main program: what the extension posts goes into db.sqlite, marked
    // as the manager's own change.
    QTemporaryDir data;
    auto portable = QSharedPointer<PortableVersionManager>::create(QString());
    auto config = QSharedPointer<AppCoreConfig>::create(QSharedPointer<EsDataFolder>::create(data.path()), portable);
    auto client = QSharedPointer<AppClientModule>::create(config, portable->pathsMapper());
    client->setProgramFolder(m_runtime->path());
    client->initialize(true);
    QTRY_VERIFY(client->settingsInitializer());
    const auto stored = client->dataAccess()->settingsManager();
    QVERIFY(stored);
    // Watches the database's settings, not the mirror. The spy exists before the manager loads, so
    // a count of 1 also shows that loading writes nothing.
    QSignalSpy written(stored.data(), &QtAppAbstractSettingsManager::valuesChanged);
    WebExtensionSettingsManager manager(client);
    manager.initialize();
    QVERIFY(manager.isInitialized());
    WebExtensionSettings posted = manager.settings();
    // Flips whatever was loaded, so the post is a real change whatever the default is.
    posted.browser.monitor.enable = !posted.browser.monitor.enable;
    manager.setSettings(posted, true);
    QCOMPARE(written.size(), 1);
    QCOMPARE(written[0][1].toString(), "WebExtensionSettingsManager");
    QCOMPARE(stored->value("WbInterceptDownloads"), posted.browser.monitor.enable ? "1" : "0");
    // cleanup() shuts down m_client alone, so this second client is ended here.
    client->initialize(false);
}

QTEST_GUILESS_MAIN(TestBhExtensionSettings)
#include "tst_bhextensionsettings.moc"
