/*
 * Checks how the core assembles a run: launch mode, data folders, settings and their import,
 * features, error texts, host lists and the URL check. All files lie in one temporary home that
 * initTestCase() sets up before any settings object exists, and the tests use separate file names
 * inside it. Launch modes are worked out in two stages, first from the arguments and then with the
 * stored settings applied. Settings are often written through one object and read through another,
 * to show that they reach the disk.
 */
#include <QtTest>
#include "coretesthome.h"

#include "appabstracterrortostring.h"
#include "appbuiltinhosts.h"
#include "appcoreconfig.h"
#include "appfeaturesmanager.h"
#include "applaunchmode.h"
#include "appmiscdata.h"
#include "appqsettings.h"
#include "appqsettingsinsystem.h"
#include "appusersgroupsmanager.h"
#include "inet/qt/download/abstractdownloadsnondlthreadtools.h"
#include "portableversionmanager.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/db/qtappmiscdatacachedsqltable.h"
#include "qt/misc/portablepathsmapper.h"
#include "urlchecker.h"

// How a run is put together and where its data lies, the application's
// error texts and the small checks of the core.
class TstAppCoreModes : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void launchModes();
    void launchModeOfAStart_data();
    void launchModeOfAStart();
    void portableMode();
    void errorTexts_data();
    void errorTexts();
    void iniSettingsDefaults();
    void legacyImport();
    void systemSettings();
    void features();
    void builtInHosts_data();
    void builtInHosts();
    void usersGroups();
    void urlChecker();

private:
    // Removed with its contents when the test object is destroyed.
    QTemporaryDir m_home;
};

namespace {

// Answers the add-on question the way the engine's tools would: a listed
// media host that no module accepts.
class FakeNonDlThreadTools : public AbstractDownloadsNonDlThreadTools
{
public:
    QStringList mediaHosts;
    // Tests flip this after handing the object over, to change the answer of a checker that
    // already has it.
    bool moduleAccepts = false;
    bool requiresAddonInstallation(const QUrl& url) const override
    {
        // Only the URL's host is lowered, so entries of mediaHosts must be in lower case.
        const QString host = url.host().toLower();
        for (const QString& h : mediaHosts) {
            if ((host == h || host.endsWith("." + h)) && !moduleAccepts)
                return true;
        }
        return false;
    }
};

} // namespace

void TstAppCoreModes::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Has to come before the first settings object, because Qt looks up these folders when it
    // works out a path.
    coreTestUseHome(m_home.path());
    // Both names take part in the default settings and data paths, so the tests below depend on
    // them.
    QCoreApplication::setOrganizationName("Ombrix");
    QCoreApplication::setApplicationName("Veltrane");
}

void TstAppCoreModes::launchModes()
{
    // Writable arrays rather than literals, as argv is a list of non-const pointers.
    char arg0[] = "vlt";
    char arg1[] = "--connect=remote";
    char* argv[] = {arg0, arg1, nullptr};
    const AppLaunchMode first = AppLaunchMode::fromCommandLine(2, argv);
    // The --connect argument has no effect: the mode equals a plain start.
    QCOMPARE(first, AppLaunchMode::allInOne());
    QCOMPARE(first.name(), QStringLiteral("all-in-one"));
    QVERIFY(first.hasUi && first.runsBackend && first.remoteControlServer && !first.localSocketsServer);
    QVERIFY(!first.isRemoteAppClient() && !first.isEmpty());

    AppQSettings ini(m_home.filePath("modes.ini"));
    ini.setForceConnectRemoteAppId("peer-42");
    // Nothing was asked for on this run, so the id stored in the settings decides.
    const AppLaunchMode forced = AppLaunchMode::forRun(false, QString(), ini.forceConnectRemoteAppId());
    QVERIFY(forced.isRemoteAppClient());
    QVERIFY(!forced.runsBackend);
    QCOMPARE(forced.remoteAppId, QStringLiteral("peer-42"));
    QCOMPARE(forced.name(), QStringLiteral("remote app client"));
    // An id given for the run goes before the stored one.
    QCOMPARE(AppLaunchMode::forRun(false, "asked", "peer-42").remoteAppId, QStringLiteral("asked"));
    // With the first argument true both ids are ignored and the run does everything itself.
    QCOMPARE(AppLaunchMode::forRun(true, "asked", "peer-42"), AppLaunchMode::allInOne());
    QCOMPARE(AppLaunchMode::forRun(false, QString(), QString()), AppLaunchMode::allInOne());

    // A remote client needs an id. With an empty one a mode with a window but no engine is left,
    // which is named "frontend".
    QVERIFY(!AppLaunchMode::remoteAppClient(QString()).isRemoteAppClient());
    QCOMPARE(AppLaunchMode::remoteAppClient(QString()).name(), QStringLiteral("frontend"));
    QVERIFY(AppLaunchMode().isEmpty());
    AppLaunchMode backend;
    backend.runsBackend = true;
    QCOMPARE(backend.name(), QStringLiteral("backend"));
}

// Who wins: a remote application id over the key, "-service" over the key;
// a start without a window stays one whatever the settings say.
void TstAppCoreModes::launchModeOfAStart_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("clientKey");
    QTest::addColumn<QString>("forcedId");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("connectMode");
    QTest::addColumn<int>("auxMode");
    QTest::addColumn<bool>("localSocketsServer");
    QTest::newRow("plain") << QStringList() << false << QString() << "all-in-one" << 0 << 0 << false;
    QTest::newRow("key") << QStringList() << true << QString() << "frontend" << 1 << 1 << false;
    // A download request does not turn the key's client into a full run; the modes are those of
    // the row above.
    QTest::newRow("key, URL") << QStringList{"-s", "https://a.example/1"} << true << QString() << "frontend" << 1
                              << 1 << false;
    QTest::newRow("-service") << QStringList{"-service"} << false << QString() << "backend" << 0 << 0 << true;
    // The argument wins over the key: the process runs the engine and serves local sockets instead
    // of being a client of one.
    QTest::newRow("-service over key") << QStringList{"-service"} << true << QString() << "backend" << 0 << 0 << true;
    QTest::newRow("-service after others") << QStringList{"--hidden", "-service"} << true << QString() << "backend"
                                           << 0 << 0 << true;
    // The id gives connect mode 2 and leaves the auxiliary mode at 0, unlike the key alone, which
    // sets both to 1.
    QTest::newRow("id over key") << QStringList() << true << "peer-7" << "remote app client" << 2 << 0 << false;
    // Only the whole argument: "-s" followed by "ervice" letters is not it.
    QTest::newRow("-services") << QStringList{"-services"} << true << QString() << "frontend" << 1 << 1 << false;
}

void TstAppCoreModes::launchModeOfAStart()
{
    QFETCH(QStringList, args);
    QFETCH(bool, clientKey);
    QFETCH(QString, forcedId);
    QFETCH(QString, name);
    QFETCH(int, connectMode);
    QFETCH(int, auxMode);
    QFETCH(bool, localSocketsServer);
    AppQSettings ini(m_home.filePath(QStringLiteral("start-%1.ini").arg(QTest::currentDataTag())));
    // Written under its raw name and read below through localSocketsClient(), so the key's
    // spelling is checked too.
    ini.setValue(QStringLiteral("localSocketsClient"), clientKey);
    ini.setForceConnectRemoteAppId(forcedId);
    // Owns the bytes that argv points to, so it must stay alive and unchanged until the mode has
    // been read.
    QList<QByteArray> storage{QByteArrayLiteral("vlt")};
    for (const QString& a : args)
        storage.append(a.toUtf8());
    std::vector<char*> argv;
    // The reference has to be non-const, since data() then gives a writable buffer belonging to
    // the element itself.
    for (QByteArray& a : storage)
        argv.push_back(a.data());
    // The closing null is not part of the count: for "--hidden -service" the count is 3 and argv
    // has 4 entries.
    argv.push_back(nullptr);
    // This stage sees only the arguments. The settings come in with forRun(), which must keep what
    // -service decided.
    const AppLaunchMode started = AppLaunchMode::fromCommandLine(int(storage.size()), argv.data());
    const AppLaunchMode mode = AppLaunchMode::forRun(started, false, QString(), ini.forceConnectRemoteAppId(),
                                                     ini.localSocketsClient());
    QCOMPARE(mode.name(), name);
    QCOMPARE(mode.connectMode, connectMode);
    QCOMPARE(mode.auxMode, auxMode);
    QCOMPARE(mode.localSocketsServer, localSocketsServer);
    // The engine runs in exactly one of the two processes.
    QCOMPARE(mode.runsBackend, connectMode == 0);
    QCOMPARE(mode.hasUi, name != QLatin1String("backend"));
    // The remote control server may run only in a process with a window; without one the first
    // half must hold.
    QVERIFY(!mode.remoteControlServer || mode.hasUi);
}

void TstAppCoreModes::portableMode()
{
    const QDir app(m_home.filePath("app"));
    QVERIFY(app.mkpath("."));
    auto base = QSharedPointer<QtAppConfigBase>::create();

    // A plain file is put where the data folder would be, to show that the name alone is not
    // enough.
    QFile file(app.filePath("portabledata"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    auto installed = QSharedPointer<PortableVersionManager>::create(app, QString());
    QVERIFY(!installed->isPortable()); // a file of that name is no data folder
    QVERIFY(!installed->pathsMapper()->isEnabled());
    AppCoreConfig installedConfig(base, installed);
    // Not portable, so the configuration passes on the folders of the base unchanged.
    QCOMPARE(installedConfig.localDataDir(), base->localDataDir());
    QCOMPARE(installedConfig.logsDir(), base->logsDir());
    QVERIFY(installedConfig.logsDir().absolutePath().startsWith(m_home.filePath("data")));

    // The file has to go first, as a folder cannot be made under a name already taken.
    QVERIFY(file.remove());
    QVERIFY(app.mkpath("portabledata"));
    // A new manager is needed, because portability is decided in the constructor.
    auto portable = QSharedPointer<PortableVersionManager>::create(app, QString());
    QVERIFY(portable->isPortable());
    QVERIFY(portable->pathsMapper()->isEnabled());
    AppCoreConfig config(base, portable);
    const QString data = app.absoluteFilePath("portabledata");
    // In a portable run the roaming and the local folder are one and the same.
    QCOMPARE(config.roamingDataDir().absolutePath(), data);
    QCOMPARE(config.localDataDir().absolutePath(), data);
    QCOMPARE(config.logsDir().absolutePath(), data + "/logs");
    QCOMPARE(denoInstallDir(config).absolutePath(), data + "/apps/Deno");

    // The given path wins over the "portabledata" folder that exists by now, and it need not exist
    // itself.
    auto selfTest = QSharedPointer<PortableVersionManager>::create(app, m_home.filePath("selftest-not-yet"));
    QVERIFY(selfTest->isPortable());
    QCOMPARE(AppCoreConfig(base, selfTest).logsDir().absolutePath(), m_home.filePath("selftest-not-yet/logs"));
}

void TstAppCoreModes::errorTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("text"); // null: the library's text
    // An empty string is not null: the application's own text for this error is empty, and the
    // library is not asked.
    QTest::newRow("internal error") << 4 << "GenericError" << "details" << "";
    // The description "x" does not appear in the text; the code and category alone choose it.
    QTest::newRow("site not available") << 1 << "UrlChecker" << "x" << "Downloads from this site are not available";
    QTest::newRow("add-on") << 2 << "UrlChecker" << "" << "Video downloads require an add-on";
    QTest::newRow("torrent files") << 134 << "lt::libtorrent" << "d" << "Files were modified";
    // A known category with an unlisted code falls back to the library's text.
    QTest::newRow("other url checker code") << 3 << "UrlChecker" << "" << QString();
    QTest::newRow("other generic code") << 7 << "GenericError" << "d" << QString();
    // The category is compared with its case: code 2 has its own text under "UrlChecker" but not
    // under this spelling.
    QTest::newRow("category case") << 2 << "urlchecker" << "" << QString();
    QTest::newRow("no error") << 0 << "UrlChecker" << "" << QString();
}

void TstAppCoreModes::errorTexts()
{
    QFETCH(int, code);
    QFETCH(QString, category);
    QFETCH(QString, description);
    QFETCH(QString, text);
    const AbstractError e(code, category.toStdString(), "src,1", description.toStdString());
    AppAbstractErrorToString app;
    QtAbstractErrorToString library;
    // The application's own texts are the same in short and long form, while the library's may
    // differ and are fetched for each.
    for (bool shortText : {true, false}) {
        const QString expected = text.isNull() ? library.toString(e, shortText) : text;
        QCOMPARE(app.toString(e, shortText), expected);
    }
    if (code == 0)
        QCOMPARE(app.toString(e, false), QString());
}

void TstAppCoreModes::iniSettingsDefaults()
{
    const QString path = m_home.filePath("defaults.ini");
    {
        // The inner block destroys the raw settings, which writes them to the file before
        // AppQSettings opens it.
        QSettings raw(path, QSettings::IniFormat);
        raw.setValue("logVerbosityLevel", "loud");
        raw.setValue("logCategories", "all");
        raw.setValue("zoom", "-2");
    }
    AppQSettings ini(path);
    QCOMPARE(ini.filePath(), path);
    // Text that is not a number gives the default instead of 0.
    QCOMPARE(ini.logVerbosityLevel(), 1);
    QCOMPARE(ini.logCategories(), quint64(1));
    // A zoom of -2 is refused when read, and the 0 set below fares the same: both give 1.0.
    QCOMPARE(ini.zoom(), 1.0);
    ini.setZoom(0);
    QCOMPARE(ini.zoom(), 1.0);
    ini.setZoom(1.5);
    QCOMPARE(ini.zoom(), 1.5);
    QCOMPARE(ini.uiVersion(), 2);
    // uiVersion() answers 2 although nothing is stored, and reading it did not store it.
    QVERIFY(!ini.hasUiVersion());
    QCOMPARE(ini.databaseBackupMinInterval(), 10800);
    QCOMPARE(ini.dbDamageCount(), 0);
    ini.increaseDbDamageCount();
    ini.increaseDbDamageCount();
    // The counter starts at 0 when absent and goes up by one with each call.
    QCOMPARE(ini.dbDamageCount(), 2);
    ini.setLogCategories(0x3);
    QCOMPARE(ini.logCategories(), quint64(3));
}

void TstAppCoreModes::legacyImport()
{
    {
        // The older settings live in Qt's native store, which the redirected config folder places
        // inside the temporary home.
        QSettings legacy(QSettings::NativeFormat, QSettings::UserScope, "Ombrix", "Veltrane");
        // Starts from an empty store, so that "uuid" is surely absent for the first import.
        legacy.clear();
        legacy.setValue("testVersion", true);
        legacy.setValue("darkTheme", 1);
        legacy.setValue("appWindow/width", 800);
        legacy.sync();
        // Makes sure that the store really is the redirected one and not the user's own.
        QVERIFY(legacy.fileName().startsWith(m_home.filePath("config")));
    }
    AppQSettings without(m_home.filePath("legacy1.ini"));
    QVERIFY(!without.importLegacySettings()); // no "uuid": nothing
    QVERIFY(!without.testVersion());
    QVERIFY(!without.contains("darkTheme"));
    {
        QSettings legacy(QSettings::NativeFormat, QSettings::UserScope, "Ombrix", "Veltrane");
        // Only this key is added. The values from the first block are still stored, so its
        // presence alone turns the import on.
        legacy.setValue("uuid", "{0f8fad5b-d9cb-469f-a165-70867728950e}");
    }
    // A second file, so nothing from the refused import can be mistaken for an imported value.
    AppQSettings ini(m_home.filePath("legacy2.ini"));
    QVERIFY(ini.importLegacySettings());
    QVERIFY(ini.testVersion());
    QCOMPARE(ini.databaseBackupMinInterval(), 10800);
    QCOMPARE(ini.value("darkTheme").toInt(), 1);
    QCOMPARE(ini.value("appWindow/width").toInt(), 800);
    // A key missing from the old store is not created with a default.
    QVERIFY(!ini.contains("compactView"));

    // Stores one set of old schedule values and returns the text made from them, so each check
    // below is a single line.
    const auto schedule = [&ini](const QVariant& days, const QVariant& start, const QVariant& end) {
        ini.setValue("schedulerDaysEnabled", days);
        ini.setValue("schedulerStartTime", start);
        ini.setValue("schedulerEndTime", end);
        return ini.importedLegacySchedule();
    };
    // An end of 1440 is still accepted, while 1441 below is not.
    QCOMPARE(schedule(31, 60, 1440), QStringLiteral("31:60:1440"));
    // Among the days 0 and 128 are refused, and so is a start of -1. A refused value gives an
    // empty text, not a corrected one.
    QCOMPARE(schedule(0, 60, 120), QString());
    QCOMPARE(schedule(128, 60, 120), QString());
    QCOMPARE(schedule(5, 60, 1441), QString());
    QCOMPARE(schedule(5, -1, 120), QString());
}

void TstAppCoreModes::systemSettings()
{
    {
        // Closed at the end of the block, so the object after it has to find the values in the
        // store.
        AppQSettingsInSystem fresh;
        // Removes what may be left over, so the zero and the false below are defaults.
        fresh.clear();
        QCOMPARE(fresh.downloadsListState(), 0);
        QVERIFY(!fresh.gotLostDownloads());
        fresh.setDownloadsListState(AppQSettingsInSystem::ListWithDownloads);
        fresh.setGotLostDownloads(true);
    }
    AppQSettingsInSystem again;
    QCOMPARE(again.downloadsListState(), 2);
    QVERIFY(again.gotLostDownloads());
    QVERIFY(again.fileName().startsWith(m_home.filePath("config")));
    // The key path is checked as well, as another reader of the store would have to use this exact
    // name.
    QCOMPARE(again.value("Debug/DownloadsListState").toInt(), 2);
}

void TstAppCoreModes::features()
{
    AppFeaturesManager features;
    for (auto f : {AppFeatures::AllowedNetworkTypesList, AppFeatures::FilesQuickLook, AppFeatures::YT,
                   AppFeatures::BuiltinWebBrowser, AppFeatures::Updates})
        QVERIFY(!features.hasFeature(f));
    features.addFeature(AppFeatures::Updates);
    // Adding a feature twice is harmless.
    features.addFeature(AppFeatures::Updates);
    QVERIFY(features.hasFeature(AppFeatures::Updates));
    QVERIFY(!features.hasFeature(AppFeatures::Donate));
    // Pins the number, so inserting an enumerator before this one is noticed.
    QCOMPARE(int(AppFeatures::Donate), 26);
    bool result = false;
    // Calls by name, as QML or other dynamic callers would. It works only while hasFeature() is
    // known to the meta-object system and the argument type's name matches.
    QVERIFY(QMetaObject::invokeMethod(&features, "hasFeature", Q_RETURN_ARG(bool, result),
                                      Q_ARG(AppFeatures::Feature, AppFeatures::Updates)));
    QVERIFY(result);
}

void TstAppCoreModes::builtInHosts_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("listed");
    QTest::newRow("equal") << "https://svc.example.org/x" << true;
    QTest::newRow("subdomain") << "https://a.b.svc.example.org/" << true;
    QTest::newRow("case") << "https://SVC.Example.ORG" << true;
    // Ends with the same letters as the listed name but has no dot before them, so it is another
    // host.
    QTest::newRow("same letters") << "https://evilsvc.example.org" << false;
    QTest::newRow("second name") << "http://cdn.other.test:8080" << true;
    // The listed name appears only in the path; the host is empty and matches nothing.
    QTest::newRow("no host") << "file:///tmp/svc.example.org" << false;
    QTest::newRow("other") << "https://example.org" << false;
}

void TstAppCoreModes::builtInHosts()
{
    QFETCH(QString, url);
    QFETCH(bool, listed);
    // The list is shared by the whole process, so it is saved here and put back below for the next
    // row.
    const QStringList saved = AppBuiltInHosts::hosts();
    QVERIFY(saved.isEmpty()); // the build's default
    AppBuiltInHosts::setHosts({"svc.example.org", "other.test"});
    QCOMPARE(isHostInBuiltInList(QUrl(url)), listed);
    AppBuiltInHosts::setHosts(saved);
    // Shows that the restored list is in force again, since this same host was listed a moment
    // ago.
    QVERIFY(!isHostInBuiltInList(QUrl("https://svc.example.org")));
}

void TstAppCoreModes::usersGroups()
{
    auto db = QSharedPointer<MultiThreadedSqlDatabaseManager>::create(m_home.filePath("groups.sqlite"), "groups");
    // The database has to be open before the table and the data object are built on it.
    QVERIFY(db->openDatabase());
    auto table = QSharedPointer<QtAppMiscDataCachedSqlTable>::create(db);
    auto misc = QSharedPointer<AppMiscData>::create(table);
    AppUsersGroupsManager groups(misc);
    QVERIFY(groups.usersGroupsIds().isEmpty());
    // Written after the manager was made and found by the next call. The empty entry and the word
    // are skipped, leaving 3 and 12.
    QVERIFY(table->write("usersGroupsIds", "3,,word,12"));
    QCOMPARE(groups.usersGroupsIds(), (QList<int>{3, 12}));
    QCOMPARE(AppUsersGroupsManager::usersGroupsIdsText({3, 12}), QStringLiteral("3,12"));
    QCOMPARE(AppUsersGroupsManager::usersGroupsIdsText({}), QString());
}

void TstAppCoreModes::urlChecker()
{
    UrlChecker checker;
    const QUrl media("https://www.media.example/watch?v=1");
    // Without tools there is nobody to ask, so a URL passes with code 0.
    QCOMPARE(checker.check(media).code, 0); // before the engine started

    auto tools = QSharedPointer<FakeNonDlThreadTools>::create();
    tools->mediaHosts = {"media.example"};
    checker.setEngineTools(tools);
    const AbstractError refused = checker.check(media);
    QCOMPARE(refused.code, 2);
    QCOMPARE(refused.category, std::string("UrlChecker"));
    // The refusal also says where it arose, which the text shown to the user leaves out.
    QVERIFY(!refused.source.empty());
    QCOMPARE(AppAbstractErrorToString().toString(refused, false), QStringLiteral("Video downloads require an add-on"));
    QCOMPARE(checker.check(QUrl("https://other.example/file.zip")).code, 0);

    // The checker asks the tools anew each time, so the changed answer shows without another
    // setEngineTools().
    tools->moduleAccepts = true;
    QCOMPARE(checker.check(media).code, 0);
    // Back to refusing, so that the pass below can come only from the tools being gone.
    tools->moduleAccepts = false;
    // Drops the test's pointer. The checker must not keep the tools alive itself, or the media URL
    // would still be refused with code 2.
    tools.reset(); // the engine went away
    QCOMPARE(checker.check(media).code, 0);
}

QTEST_GUILESS_MAIN(TstAppCoreModes)
#include "tst_appcoremodes.moc"
