/*
 * Runs the remote banners manager from announcement to installed folder, together with the setting
 * that switches it and the object that shows a banner to QML. Key, server and downloader are made
 * once; data folder, database, installer and manager are new for each test and data row. A test
 * serves a banner, hands the announcement to the manager and waits for the installer to finish. It
 * then compares the signals, the stored banner id and the folders on disk. The last tests check
 * which addresses the banner object opens or counts.
 */
#include "appmiscdata.h"
#include "appsettings.h"
#include "appsettingsmanager.h"
#include "banners/cppqmlremotebanner.h"
#include "banners/remotebannerinstaller.h"
#include "banners/remotebannersmanager.h"
#include "banners/remoteqmlcodesecuritychecker.h"
#include "core/bannerssettingsapply.h"
#include "inet/qt/download/abstractdownloadsmodulestools.h"
#include "inet/qt/download/downloadssimplefactory.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/db/qtappmiscdatacachedsqltable.h"
#include "qt/misc/qtappconfigbase.h"
#include "update/qt/easywwwmemdownloader.h"
#include "bannertestarchives.h"
#include "servicestestmodules.h"
#include "testpluginsigning.h"
#include "wwwtestserver.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The application's folders, all below one test folder.
class BannersTestConfig : public QtAppConfigBase
{
public:
    explicit BannersTestConfig(QString root) : m_root(std::move(root)) {}
    // Local and roaming data share one root, so "banner", "tmp_banner" and the database file lie
    // side by side where the tests look for them.
    QDir localDataDir() const override { return QDir(m_root); }
    QDir roamingDataDir() const override { return QDir(m_root); }

private:
    QString m_root;
};

} // namespace

// Catches what would open in the user's browser.
class BannersUrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Has to be a slot, because QDesktopServices calls its handler by method name.
    void open(const QUrl& url) { opened.append(url); }
};

// The remote banners manager, its settings switch and the banner object on
// a real database file, the real web module and a loopback server.
class TstRemoteBannersManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void installsReplacesAndRemoves();
    void ignoredAnnouncements_data();
    void ignoredAnnouncements();
    void discardsWhatCannotBeShown();
    void settingSwitchesBanners_data();
    void settingSwitchesBanners();
    void bannerObjectFollowsTheManager();
    void bannerObjectHosts_data();
    void bannerObjectHosts();
    void statsReachTheStatisticsHost();

private:
    RemoteBannerInfo serve(const QString& id, const QByteArray& archive, bool signedRight = true);
    bool waitInstalled(QSignalSpy& installed);

    QTemporaryDir m_dir;
    QString m_keyPath;
    QByteArray m_publicKey;
    std::unique_ptr<WwwTestServer> m_server;
    QSharedPointer<DownloadsSimpleFactory> m_factory;
    QSharedPointer<EasyWwwMemDownloader> m_downloader;

    // From here on the members belong to a single test or data row: init() builds them and
    // cleanup() drops them.
    std::unique_ptr<QTemporaryDir> m_data;
    QSharedPointer<MultiThreadedSqlDatabaseManager> m_db;
    QSharedPointer<AppMiscData> m_misc;
    QSharedPointer<RemoteBannerInstaller> m_installer;
    QSharedPointer<RemoteBannersManager> m_manager;
};

void TstRemoteBannersManager::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_keyPath = m_dir.filePath(QStringLiteral("key.pem"));
    QVERIFY(TestPluginSigning::makeRsaKey(m_keyPath, 2048));
    m_publicKey = TestPluginSigning::publicKeyOf(m_keyPath);
    m_server = std::make_unique<WwwTestServer>();
    auto tools = QSharedPointer<AbstractDownloadsModulesTools>::create(servicesTestModulesKeeper({"downloadsweb"}));
    QVERIFY(tools->containsModule("downloadsweb"));
    // Kept as a member because the banner object takes the factory itself, not the downloader
    // built on it.
    m_factory = QSharedPointer<DownloadsSimpleFactory>::create(
        tools, QSharedPointer<DownloadsSimpleFactory::IdCounter>::create(1));
    m_downloader = QSharedPointer<EasyWwwMemDownloader>::create(m_factory);
}

// Qt Test calls this before each test and each data row, so no banner or stored id carries over
// from one to the next.
void TstRemoteBannersManager::init()
{
    m_data = std::make_unique<QTemporaryDir>();
    // Gives every database manager a name of its own, "banners1", "banners2" and so on, for the
    // whole run.
    static int n = 0;
    m_db = QSharedPointer<MultiThreadedSqlDatabaseManager>::create(m_data->filePath(QStringLiteral("db.sqlite")),
                                                                   QStringLiteral("banners%1").arg(++n));
    QVERIFY(m_db->openDatabase());
    m_misc = QSharedPointer<AppMiscData>::create(QSharedPointer<QtAppMiscDataCachedSqlTable>::create(m_db));
    m_installer = QSharedPointer<RemoteBannerInstaller>::create(
        m_downloader, QSharedPointer<RemoteQmlCodeSecurityChecker>::create(), nullptr, m_publicKey);
    m_manager = QSharedPointer<RemoteBannersManager>::create(
        m_misc, m_installer, QSharedPointer<BannersTestConfig>::create(m_data->path()));
}

// Releases in the reverse order of init(), users before what they use. The folder goes last,
// because some platforms do not delete a database file that is still open. Qt Test calls this
// after a failed test too.
void TstRemoteBannersManager::cleanup()
{
    m_manager.reset();
    m_installer.reset();
    m_misc.reset();
    m_db.reset();
    m_data.reset();
}

// Publishes a banner under its id and returns the announcement for it; "spring" becomes
// "/banners/spring.zip" and "/banners/spring.sig". Serving changes nothing in the manager.
RemoteBannerInfo TstRemoteBannersManager::serve(const QString& id, const QByteArray& archive, bool signedRight)
{
    const QByteArray path = "/banners/" + id.toLatin1();
    m_server->serveFile(path + ".zip", archive);
    // The wrong variant is a real signature by the same key over one byte more, so only the check
    // against the archive can tell.
    m_server->serveFile(path + ".sig", TestPluginSigning::sign(signedRight ? archive : archive + "?", m_keyPath));
    RemoteBannerInfo info;
    info.id = id;
    info.url = QUrl(QString::fromLatin1(m_server->url(path + ".zip")));
    info.signDataUrl = QUrl(QString::fromLatin1(m_server->url(path + ".sig")));
    info.type = QStringLiteral("qml/zip");
    return info;
}

// Call this right after installBanner(), before the event loop runs, or the finished signal may be
// missed. True needs exactly one finished and exactly one entry in the spy passed in, so that spy
// must be empty before the install. False covers an install that never started, one that was
// refused and a timeout.
bool TstRemoteBannersManager::waitInstalled(QSignalSpy& installed)
{
    QSignalSpy finished(m_installer.data(), &RemoteBannerInstaller::finished);
    if (!m_installer->isInstalling())
        return false;
    return finished.wait(20000) && finished.size() == 1 && installed.size() == 1;
}

// A good banner lands as "banner/main.qml" with its id; the same id again
// fetches nothing; a new id replaces it only once verified; switching off
// removes it, and switching off again tells nothing.
void TstRemoteBannersManager::installsReplacesAndRemoves()
{
    const QString banner = m_data->filePath(QStringLiteral("banner"));
    const QString tmp = m_data->filePath(QStringLiteral("tmp_banner"));
    QSignalSpy installed(m_manager.data(), &RemoteBannersManager::bannerInstalled);
    QSignalSpy removed(m_manager.data(), &RemoteBannersManager::bannerRemoved);
    // The address is fixed and can be asked for before any banner is there; it does not say that
    // the file exists.
    QCOMPARE(m_manager->installedBannerUrl(), QUrl::fromLocalFile(banner + QStringLiteral("/main.qml")));

    m_manager->setEnabled(true);
    m_manager->installBanner(serve(QStringLiteral("spring"), bannerTestGoodZip("spring")));
    QVERIFY(waitInstalled(installed));
    QCOMPARE(m_misc->remoteBannerId(), QStringLiteral("spring"));
    QCOMPARE(m_manager->installedBannerId(), QStringLiteral("spring"));
    QVERIFY(QFileInfo(banner + QStringLiteral("/main.qml")).isFile());
    QVERIFY(QFileInfo(banner + QStringLiteral("/images/offer.png")).isFile());
    // The folder used during the install must not remain once the banner is in place.
    QVERIFY(!QFileInfo::exists(tmp));

    // Taken before the repeated announcement; an equal count afterwards shows that nothing was
    // fetched again.
    const qsizetype requests = m_server->requests().size();
    m_manager->installBanner(serve(QStringLiteral("spring"), bannerTestGoodZip("spring")));
    QVERIFY(!m_installer->isInstalling());
    QCOMPARE(m_server->requests().size(), requests);

    // Without this the entry from "spring" would still count, and waitInstalled() would return
    // true for the forged banner.
    installed.clear();
    m_manager->installBanner(serve(QStringLiteral("forged"), bannerTestGoodZip("forged"), false));
    QVERIFY(!waitInstalled(installed));
    QCOMPARE(m_misc->remoteBannerId(), QStringLiteral("spring"));
    QFile main(banner + QStringLiteral("/main.qml"));
    // The test archive carries its name as a comment in "main.qml", which tells the old banner
    // from the new one.
    QVERIFY(main.open(QIODevice::ReadOnly) && main.readAll().contains("// spring"));
    // Closed so that the object can be opened again below, and so that an open file does not
    // hinder the replacement on platforms that lock it.
    main.close();

    m_manager->installBanner(serve(QStringLiteral("summer"), bannerTestGoodZip("summer")));
    // No clearing is needed this time, since the forged banner left the spy empty.
    QVERIFY(waitInstalled(installed));
    QCOMPARE(m_misc->remoteBannerId(), QStringLiteral("summer"));
    QVERIFY(main.open(QIODevice::ReadOnly) && main.readAll().contains("// summer"));
    main.close();

    m_manager->setEnabled(false);
    // No waiting here: the removal has to be complete when setEnabled() returns.
    QCOMPARE(removed.size(), 1);
    QVERIFY(m_misc->remoteBannerId().isEmpty());
    QVERIFY(!QFileInfo::exists(banner));
    // Nothing is installed now, so another round of on and off must leave the count at one.
    m_manager->setEnabled(true);
    m_manager->setEnabled(false);
    QCOMPARE(removed.size(), 1);
}

// Each row names one member of a good announcement and the value that replaces it. The row with an
// empty field changes nothing and stands for a manager that is switched off.
void TstRemoteBannersManager::ignoredAnnouncements_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    // The type must match exactly: capitals or a trailing blank are enough to have the
    // announcement ignored.
    QTest::newRow("type in capitals") << "type" << "QML/zip";
    QTest::newRow("type with a blank") << "type" << "qml/zip ";
    QTest::newRow("no type") << "type" << "";
    QTest::newRow("no id") << "id" << "";
    QTest::newRow("no signature URL") << "signDataUrl" << "";
    // Local files and magnets are turned down by their scheme, whatever they point to.
    QTest::newRow("signature from a file") << "signDataUrl" << "file:///etc/hostname";
    QTest::newRow("archive from a file") << "url" << "file:///etc/hostname";
    QTest::newRow("archive as a magnet") << "url" << "magnet:?xt=urn:btih:00";
    QTest::newRow("switched off") << "" << "";
}

// An announcement the manager does not take starts no download.
void TstRemoteBannersManager::ignoredAnnouncements()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    // Starts from a correctly signed banner, so the one changed member is the only reason to
    // ignore it.
    RemoteBannerInfo info = serve(QStringLiteral("ignored"), bannerTestGoodZip());
    if (field == QLatin1String("type"))
        info.type = value;
    else if (field == QLatin1String("id"))
        info.id = value;
    else if (field == QLatin1String("url"))
        info.url = QUrl(value);
    else if (field == QLatin1String("signDataUrl"))
        info.signDataUrl = QUrl(value);
    // Off only for the row with the empty field; in the others the manager is on, so the refusal
    // must come from the member.
    m_manager->setEnabled(!field.isEmpty());
    const qsizetype requests = m_server->requests().size();
    m_manager->installBanner(info);
    QVERIFY(!m_installer->isInstalling());
    // Lets the event loop run, so that a download started by mistake would reach the server before
    // the count is compared.
    QTest::qWait(50);
    QCOMPARE(m_server->requests().size(), requests);
}

// A banner without a top "main.qml", and one that arrives after banners
// were switched off, leave no folder behind.
void TstRemoteBannersManager::discardsWhatCannotBeShown()
{
    QSignalSpy installed(m_manager.data(), &RemoteBannersManager::bannerInstalled);
    m_manager->setEnabled(true);
    // Signature and code are in order; only the place of "main.qml" is wrong, one folder too deep.
    const QByteArray nested = bannerTestZip({{QStringLiteral("sub/main.qml"), "import QtQuick\nItem {}\n"}});
    m_manager->installBanner(serve(QStringLiteral("nested"), nested));
    QVERIFY(!waitInstalled(installed));
    QVERIFY(m_misc->remoteBannerId().isEmpty());

    m_manager->installBanner(serve(QStringLiteral("late"), bannerTestGoodZip("late")));
    // Makes sure that the switch below falls into a running install and not after it.
    QVERIFY(m_installer->isInstalling());
    m_manager->setEnabled(false);
    QVERIFY(!waitInstalled(installed));
    QVERIFY(m_misc->remoteBannerId().isEmpty());
    // Only folders are listed, so the database file that lies there too does not matter.
    QCOMPARE(QDir(m_data->path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
}

// Any number but zero means on, so "2" and "-1" do as well. Text that is not a number, and empty
// text, count as off.
void TstRemoteBannersManager::settingSwitchesBanners_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("0") << "0" << false;
    QTest::newRow("1") << "1" << true;
    QTest::newRow("2") << "2" << true;
    QTest::newRow("-1") << "-1" << true;
    QTest::newRow("not a number") << "yes" << false;
    QTest::newRow("empty") << "" << false;
}

// "ShowSpecialOffers" as the settings store keeps it: its default is on,
// "0" removes the installed banner, and a reset puts the default back.
void TstRemoteBannersManager::settingSwitchesBanners()
{
    QFETCH(QString, value);
    QFETCH(bool, enabled);
    auto settings = QSharedPointer<AppSettingsManager>::create(m_db, nullptr);
    BannersSettingsApply apply(settings, m_manager);
    // Checked before any value is stored, so this is the default at work.
    QVERIFY(m_manager->isEnabled());
    QSignalSpy installed(m_manager.data(), &RemoteBannersManager::bannerInstalled);
    QSignalSpy removed(m_manager.data(), &RemoteBannersManager::bannerRemoved);
    m_manager->installBanner(serve(QStringLiteral("offer"), bannerTestGoodZip("offer")));
    QVERIFY(waitInstalled(installed));

    const QString key = AppSettings::settingName(AppSettings::ShowSpecialOffers);
    // The checks follow without a wait, so the change must reach the manager before setValues()
    // returns.
    settings->setValues({{key, value}});
    QCOMPARE(m_manager->isEnabled(), enabled);
    // For "2" the banner stays and no removal is told; for "yes" there is one removal, and id and
    // file are gone.
    QCOMPARE(removed.size(), enabled ? 0 : 1);
    QCOMPARE(m_misc->remoteBannerId().isEmpty(), !enabled);
    QCOMPARE(QFileInfo::exists(m_data->filePath(QStringLiteral("banner/main.qml"))), enabled);

    settings->resetToDefaults();
    QVERIFY(m_manager->isEnabled());
}

// Every change of the installed banner tells both properties.
void TstRemoteBannersManager::bannerObjectFollowsTheManager()
{
    CppQmlRemoteBanner object(m_manager, m_factory);
    QSignalSpy idChanged(&object, &CppQmlRemoteBanner::idChanged);
    QSignalSpy urlChanged(&object, &CppQmlRemoteBanner::urlChanged);
    QSignalSpy installed(m_manager.data(), &RemoteBannersManager::bannerInstalled);
    QVERIFY(object.id().isEmpty());
    // The address is the manager's even while no banner is installed; the empty id is what shows
    // that there is none.
    QCOMPARE(object.url(), m_manager->installedBannerUrl());
    m_manager->setEnabled(true);
    m_manager->installBanner(serve(QStringLiteral("object"), bannerTestGoodZip("object")));
    QVERIFY(waitInstalled(installed));
    QCOMPARE(object.id(), QStringLiteral("object"));
    // One install gives one signal for each property, and the removal below brings both to two.
    // The address can stay the same from one banner to the next, so its signal tells that the file
    // behind it changed.
    QCOMPARE(idChanged.size(), 1);
    QCOMPARE(urlChanged.size(), 1);
    m_manager->setEnabled(false);
    QVERIFY(object.id().isEmpty());
    QCOMPARE(idChanged.size(), 2);
    QCOMPARE(urlChanged.size(), 2);
}

// The second column tells whether the page opens, the third whether the address lies on the
// statistics host.
void TstRemoteBannersManager::bannerObjectHosts_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("counts");
    QTest::newRow("the domain") << "https://veltrane.test/offer" << true << false;
    QTest::newRow("a sub-domain") << "https://www.veltrane.test/offer?x=1" << true << false;
    QTest::newRow("http") << "http://shop.veltrane.test/" << true << false;
    // Host names do not depend on case, and QUrl turns them into lower case when it parses.
    QTest::newRow("capital host") << "https://WWW.Veltrane.Test/" << true << false;
    // Ends with the domain's letters but without a dot before them, so it is a different host. A
    // plain test of the ending would let it through.
    QTest::newRow("lookalike") << "https://evilveltrane.test/" << false << false;
    QTest::newRow("domain as a prefix") << "https://veltrane.test.evil.test/" << false << false;
    QTest::newRow("file") << "file:///etc/passwd" << false << false;
    QTest::newRow("ftp") << "ftp://veltrane.test/x" << false << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false << false;
    // With three slashes the host is empty and the domain's name is only part of the path.
    QTest::newRow("no host") << "https:///veltrane.test" << false << false;
    // The statistics host is itself a sub-domain of the maker's, so its pages may open as well.
    QTest::newRow("statistics host") << "https://stats.veltrane.test/c?id=1" << true << true;
    QTest::newRow("below the statistics host") << "https://a.stats.veltrane.test/c" << true << true;
    // Below the maker's domain, so it opens, but not below the statistics host: "xstats" is
    // another name than "stats".
    QTest::newRow("statistics lookalike") << "https://xstats.veltrane.test/c" << true << false;
}

// Pages open only on the maker's domain; counting only on its statistics
// host, and never on the domain itself.
void TstRemoteBannersManager::bannerObjectHosts()
{
    QFETCH(QString, url);
    QFETCH(bool, opens);
    QFETCH(bool, counts);
    BannersUrlCatcher catcher;
    // Every scheme from the rows goes to the catcher, so an address let through by mistake is
    // recorded and not opened on the desktop.
    for (const char* scheme : {"http", "https", "file", "ftp", "javascript"})
        QDesktopServices::setUrlHandler(QLatin1String(scheme), &catcher, "open");
    // The last argument replaces the hosts for this object: first the domain for pages, then the
    // host for counting.
    CppQmlRemoteBanner object(m_manager, m_factory, nullptr,
                              {QStringLiteral("veltrane.test"), QStringLiteral("stats.veltrane.test")});
    object.openUrlInBrowser(QUrl(url));
    QCOMPARE(catcher.opened, opens ? QList<QUrl>{QUrl(url)} : QList<QUrl>());
    QCOMPARE(CppQmlRemoteBanner::isOnHost(QUrl(url), QStringLiteral("stats.veltrane.test")), counts);
    for (const char* scheme : {"http", "https", "file", "ftp", "javascript"})
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
}

// One request reaches a loopback statistics host; the maker's domain
// itself counts nothing.
void TstRemoteBannersManager::statsReachTheStatisticsHost()
{
    // A server of its own, so its list of requests holds nothing from the banner downloads.
    WwwTestServer stats;
    // The route is given without a query, while the recorded path compared at the end includes it.
    stats.route("/count", [](const WwwTestServer::Request&) { return WwwTestServer::Response{200, {}, "ok"}; });
    const QUrl counted(QString::fromLatin1(stats.url("/count?banner=summer")));
    CppQmlRemoteBanner object(m_manager, m_factory, nullptr, {QStringLiteral("localhost"), counted.host()});
    // Only the host differs; port, path and query still point at the same server.
    QUrl onDomain = counted;
    onDomain.setHost(QStringLiteral("localhost"));
    // The two addresses that must not count go first, so a request for either would show up beside
    // the one expected.
    object.sendStats(onDomain);
    object.sendStats(QUrl(QStringLiteral("file:///etc/hostname")));
    object.sendStats(counted);
    // Polls until the count is one, for at most 20 seconds. The pause after it leaves time for an
    // unwanted second request.
    QTRY_COMPARE_WITH_TIMEOUT(int(stats.requests().size()), 1, 20000);
    QTest::qWait(300);
    QCOMPARE(int(stats.requests().size()), 1);
    QCOMPARE(stats.requests().at(0).path, QByteArray("/count?banner=summer"));
}

// Needs the full application object, as QDesktopServices belongs to Qt GUI.
QTEST_MAIN(TstRemoteBannersManager)
#include "tst_remotebannersmanager.moc"
