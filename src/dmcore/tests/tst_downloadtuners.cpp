/*
 * Runs the tuners that complete a new download's record: flags and order, file types, target
 * folder and options. Most folder tests go through TunersStart, which builds the whole chain over
 * a database file. A record and its accompanying info pass through tune(), which may fill in a
 * folder and note the tuner that suggested it; onUserChangedSettings() then uses that note to
 * decide what to remember of the user's choice. The two calls therefore need the same info object,
 * in that order. System folders come from a private config folder that must be in place before the
 * first lookup.
 */
#include <QtTest>
#include "../../omxcl/tests/downloadobjects/fakedownload.h"
#include "dmcoresettingskeys.h"
#include "inet/qt/download/downloadfoldermacros.h"
#include "inet/qt/download/services/abstractdownloadpersistentinfocomplextuner.h"
#include "inet/qt/download/services/defaultdownloadoptionsmanager.h"
#include "qt/db/qtappsettingsinmemorymanager.h"
#include "qt/db/qtappsettingsinsqlmanager.h"
#include "qt/db/sqldatabasemanager.h"
#include "qt/misc/portablepathsmapper.h"
#include "tuners/downloadoptionstuner.h"
#include "tuners/downloadpostbuildinittuner.h"
#include "tuners/downloadprebuildtuner.h"
#include "tuners/downloadtunerbydeffolder.h"
#include "tuners/downloadtunerbyfiletype.h"
#include "tuners/downloadtunerbyfixeddeffolder.h"
#include "tuners/downloadtunerbysourceurl.h"
#include "tuners/downloadtunerfilestypes.h"

#include <QRecursiveMutex>
#include <QSqlError>
#include <QTemporaryDir>

namespace {

using AccInfo = QSharedPointer<CreatingDownloadAccompanyingInfo>;
using Record = AbstractDownloadPersistentInfo;

// The system folders the tests expect, given to QStandardPaths by the
// user-dirs file of a private config folder.
const QString tunersDownloads = QStringLiteral("/srv/xdg/Downloads");
const QString tunersMovies = QStringLiteral("/srv/xdg/Movies");
const QString tunersPictures = QStringLiteral("/srv/xdg/Pictures");

// The folder of the portable program. The mapper shortens paths below it, so
// /media/usb/Veltrane/dl is stored as appdir/dl in a portable start.
const QString tunersAppDir = QStringLiteral("/media/usb/Veltrane");

AbstractDownloadFileInfo tunersFile(const QString& path, qint64 size = -1)
{
    AbstractDownloadFileInfo file;
    file.path = path;
    file.size = size;
    return file;
}

Record tunersRecord(const QString& url, const QList<AbstractDownloadFileInfo>& files, int destinationType = DdtFolder)
{
    Record info;
    info.source.url = QUrl(url);
    info.files = files;
    info.destination.type = destinationType;
    return info;
}

// One program start over a database file: the real settings store and the
// engine's chain of tuners in its order.
class TunersStart
{
public:
    // Building a second object on the same path plays a restart: what the first one stored is
    // found again, what it only held in memory is not.
    TunersStart(const QString& dbPath, bool portable)
    {
        // Numbers the starts so that each passes a name of its own, tuners1, tuners2 and so on;
        // some tests have two starts open on one file.
        static int n = 0;
        db = QSharedPointer<SqlDatabaseManager>::create(dbPath, QStringLiteral("tuners%1").arg(++n),
                                                        QSharedPointer<QRecursiveMutex>::create());
        db->openDatabase();
        settings = QSharedPointer<QtAppSettingsInSqlManager>::create(db);
        mapper = QSharedPointer<const PortablePathsMapper>::create(
            portable, QList<PortablePathsMapper::Mapping>{{tunersAppDir, "appdir"}});
        auto macros = QSharedPointer<DownloadFolderMacros>::create();
        macros->setClock([] { return QDateTime(QDate(2026, 3, 9), QTime(12, 0)); });

        // The order is the priority. File types come before the folder tuners because the type
        // rule looks up allFilesType, and a folder tuner that finds a folder already set by an
        // earlier one leaves it, so the default comes last.
        chain.addTuner(new DownloadPostBuildInitTuner);
        chain.addTuner(new DownloadTunerFilesTypes(DownloadFileTypeDetector()));
        fixed = add(new DownloadTunerByFixedDefFolder(settings, mapper, macros));
        byUrl = add(new DownloadTunerBySourceUrl(db, settings, mapper));
        byType = add(new DownloadTunerByFileType(db, settings, DownloadFileTypeDetector(), mapper));
        byDefault = add(new DownloadTunerByDefFolder(settings, mapper));
    }

    // Keeps the bare pointer so that tests can compare it with suggestingTuner and see which tuner
    // set the folder.
    const AbstractDownloadPersistentInfoTuner* add(AbstractDownloadPersistentInfoTuner* tuner)
    {
        chain.addTuner(tuner);
        return tuner;
    }

    void set(DmCoreSettings::Setting setting, const QString& value)
    {
        settings->setValue(DmCoreSettingsKeys::name(setting), value);
    }
    QString setting(DmCoreSettings::Setting setting) const { return settings->value(DmCoreSettingsKeys::name(setting)); }

    // Tunes a new download as the builder does, then lets the user pick a folder.
    AccInfo create(Record& info, const QString& userFolder = QString())
    {
        // One info object per download links the two steps: tune() notes the suggestion in it, and
        // onUserChangedSettings() needs that note to see what the user decided against.
        auto acc = AccInfo::create();
        chain.tune(1, info, acc);
        // A null string means that the user picks nothing. An empty but non-null one would count
        // as a choice.
        if (!userFolder.isNull()) {
            info.destination.path = userFolder;
            chain.onUserChangedSettings(1, info, acc, AbstractDownloadPersistentInfo::Destination);
        }
        return acc;
    }

    // Takes the record by value and passes no user folder, so asking neither fills in the caller's
    // record nor makes the tuners remember anything.
    QString folderFor(Record info)
    {
        create(info);
        return info.destination.path;
    }

    // Reads the table itself and not what the tuners hold in memory. Rows come as key=folder,
    // sorted by key; a failure to prepare or run the query gives a single marker entry instead.
    QStringList rows(const QString& table)
    {
        QStringList result;
        auto [q, ok] = db->createQuery(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(table));
        if (!ok || !q.exec())
            return {QStringLiteral("<no table>")};
        while (q.next())
            result << q.value(0).toString() + QLatin1Char('=') + q.value(1).toString();
        return result;
    }

    // The stored folders alone.
    QStringList paths(const QString& table)
    {
        QStringList result;
        // section() from field 1 takes all that follows the first =, so a folder with = in its
        // name stays whole.
        for (const QString& row : rows(table))
            result << row.section(QLatin1Char('='), 1);
        return result;
    }

    bool exec(const QString& sql)
    {
        auto [q, ok] = db->createQuery(sql);
        return ok && q.exec();
    }

    QSharedPointer<SqlDatabaseManager> db;
    QSharedPointer<QtAppSettingsInSqlManager> settings;
    QSharedPointer<const PortablePathsMapper> mapper;
    AbstractDownloadPersistentInfoComplexTuner chain;
    const AbstractDownloadPersistentInfoTuner* fixed = nullptr;
    const AbstractDownloadPersistentInfoTuner* byUrl = nullptr;
    const AbstractDownloadPersistentInfoTuner* byType = nullptr;
    const AbstractDownloadPersistentInfoTuner* byDefault = nullptr;
};

} // namespace

class TstDownloadTuners : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void preBuild_data();
    void preBuild();
    void filesTypes_data();
    void filesTypes();
    void chainChoosesFolder_data();
    void chainChoosesFolder();
    void repeatedRunReplacesOnlyOwnSuggestion();
    void remembering_data();
    void remembering();
    void addressRememberedWhileRuleOff();
    void rememberedFoldersSurviveRestart();
    void failedTableWriteServesThisRun();
    void optionsTuner();

private:
    QString dbPath() const { return m_dir->filePath(QStringLiteral("db.sqlite")); }
    // Has to live as long as the tests, since XDG_CONFIG_HOME points into it.
    QTemporaryDir m_xdg;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstDownloadTuners::initTestCase()
{
    QFile dirs(m_xdg.filePath(QStringLiteral("user-dirs.dirs")));
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    dirs.write(QStringLiteral("XDG_DOWNLOAD_DIR=\"%1\"\nXDG_VIDEOS_DIR=\"%2\"\nXDG_PICTURES_DIR=\"%3\"\n")
                   .arg(tunersDownloads, tunersMovies, tunersPictures)
                   .toUtf8());
    dirs.close();
    qputenv("XDG_CONFIG_HOME", m_xdg.path().toUtf8());
    // Stops the run early where the folders do not come from the file above: QtTest skips the
    // tests if initTestCase() fails.
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation), tunersDownloads);
}

void TstDownloadTuners::init()
{
    // QtTest calls init() before each data row too, so a row never sees folders remembered by
    // another, while the starts within one row share the file.
    m_dir = std::make_unique<QTemporaryDir>();
}

void TstDownloadTuners::preBuild_data()
{
    QTest::addColumn<quint64>("flags");
    QTest::addColumn<qint64>("order");
    QTest::addColumn<bool>("systemAgent");
    QTest::addColumn<quint64>("expectedFlags");
    QTest::addColumn<qint64>("expectedOrder");
    QTest::addColumn<bool>("changed");
    // The system agent adds 0x200 to the 0xC set without it, giving 0x20C, and the unset order -1
    // becomes the download's id 42.
    QTest::newRow("new download") << quint64(0) << qint64(-1) << true << quint64(0x20C) << qint64(42) << true;
    // With 0x20 present only 0x8 is added: 0x20 + 0x8 = 0x28, and the auto start bit 0x4 stays
    // out.
    QTest::newRow("kept stopped gets no auto start")
        << quint64(0x20) << qint64(-1) << false << quint64(0x28) << qint64(42) << true;
    QTest::newRow("order kept") << quint64(0) << qint64(7) << false << quint64(0xC) << qint64(7) << true;
    // The tuner adds bits and does not take them away, so 0x200 from an earlier run survives the
    // switch being off.
    QTest::newRow("switch off keeps the agent bit")
        << quint64(0x20C) << qint64(7) << false << quint64(0x20C) << qint64(7) << false;
    // Order 0 counts as set. A record holding 0x20 and 0x4 together also stays as it is, since 0x4
    // is held back but not cleared.
    QTest::newRow("all set already") << quint64(0x22C) << qint64(0) << true << quint64(0x22C) << qint64(0) << false;
}

void TstDownloadTuners::preBuild()
{
    QFETCH(quint64, flags);
    QFETCH(qint64, order);
    QFETCH(bool, systemAgent);
    QFETCH(bool, changed);
    DownloadPreBuildTuner tuner;
    QVERIFY(tuner.useSystemDefaultUserAgent());
    tuner.setUseSystemDefaultUserAgent(systemAgent);
    Record info;
    info.flags = flags;
    info.order = order;
    AccInfo acc;
    QCOMPARE(tuner.tune(42, info, acc), changed);
    QTEST(info.flags, "expectedFlags");
    QTEST(info.order, "expectedOrder");
}

void TstDownloadTuners::filesTypes_data()
{
    QTest::addColumn<Record>("info");
    QTest::addColumn<int>("allFilesType");
    QTest::addColumn<QList<int>>("fileTypes");
    QTest::addColumn<bool>("changed");
    // Type 2 is video, 3 picture, 1 what b.mp3 gets and 0 unknown. With no sizes to weigh, the
    // first file decides, as the next row shows by swapping them.
    QTest::newRow("video then picture, sizes unknown")
        << tunersRecord({}, {tunersFile("a.mkv"), tunersFile("b.png")}) << 2 << QList<int>{2, 3} << true;
    QTest::newRow("picture then video, sizes unknown")
        << tunersRecord({}, {tunersFile("b.png"), tunersFile("a.mkv")}) << 3 << QList<int>{3, 2} << true;
    QTest::newRow("most bytes win")
        << tunersRecord({}, {tunersFile("b.png", 10), tunersFile("a.mkv", 11)}) << 2 << QList<int>{3, 2} << true;
    // Unknown files take part in the weighing: 100 bytes of type 0 beat 5 of type 1, so the
    // download stays unknown. The result is still a change because b.mp3 got its type.
    QTest::newRow("unknown bytes dominate") << tunersRecord({}, {tunersFile("a.bin", 100), tunersFile("b.mp3", 5)})
                                            << 0 << QList<int>{0, 1} << true;
    // A type other than 0 counts as decided, so 4 is kept although the only file is a video.
    Record decided = tunersRecord({}, {tunersFile("a.mkv")});
    decided.allFilesType = 4;
    QTest::newRow("decided type stays, files still typed") << decided << 4 << QList<int>{2} << true;
    Record typed = tunersRecord({}, {tunersFile("a.mkv")});
    // a.mkv would be detected as 2; that 1 remains shows that a file already typed is not looked
    // at again.
    typed.files[0].details.edit().type = 1;
    typed.allFilesType = 1;
    QTest::newRow("nothing left to do") << typed << 1 << QList<int>{1} << false;
    QTest::newRow("no files") << Record() << 0 << QList<int>{} << false;
}

void TstDownloadTuners::filesTypes()
{
    QFETCH(Record, info);
    QFETCH(bool, changed);
    DownloadTunerFilesTypes tuner{DownloadFileTypeDetector()};
    AccInfo acc;
    QCOMPARE(tuner.tune(1, info, acc), changed);
    QTEST(info.allFilesType, "allFilesType");
    QList<int> types;
    for (const auto& file : info.files)
        types << file.details->type;
    QTEST(types, "fileTypes");
}

// Settings and remembered folders of one start, then the folder a new
// download gets and which tuner suggested it.
void TstDownloadTuners::chainChoosesFolder_data()
{
    QTest::addColumn<QString>("fixedPath");
    QTest::addColumn<QString>("defaultPath");
    QTest::addColumn<bool>("byUrlOn");
    QTest::addColumn<bool>("byTypeOn");
    QTest::addColumn<Record>("info");
    QTest::addColumn<QString>("folder");
    // An empty name stands for no recorded suggestion, which holds for a folder set beforehand and
    // also for one found by address.
    QTest::addColumn<QString>("suggestedBy");

    const QString url = QStringLiteral("http://example.com/files/a.mkv");
    const Record video = tunersRecord(url, {tunersFile("a.mkv")});
    // remembered in the tables: the address's directory and videos
    QTest::newRow("fixed wins over all") << "appdir/fixed/%server%/%year%" << "/home/u/dl" << true << true << video
                                         << tunersAppDir + "/fixed/example.com/2026" << "fixed";
    QTest::newRow("address over type") << "" << "/home/u/dl" << true << true << video << "/home/u/by-url"
                                       << "";
    QTest::newRow("type over default") << "" << "/home/u/dl" << false << true << video << "/home/u/videos"
                                       << "type";
    QTest::newRow("default when rules are off") << "" << "appdir/dl" << false << false << video
                                                << tunersAppDir + "/dl" << "default";
    QTest::newRow("memory destination becomes a folder")
        << "" << "/home/u/dl" << false << false << tunersRecord(url, {tunersFile("a.mkv")}, DdtMemory)
        << "/home/u/dl" << "default";
    Record other = tunersRecord("http://other.org/x/y.bin", {tunersFile("y.bin")});
    // Being other than 0, it also keeps the file type tuner from deciding the type anew from
    // y.bin.
    other.allFilesType = 7;
    QTest::newRow("type 7 falls through to default") << "" << "/home/u/dl" << true << true << other << "/home/u/dl"
                                                     << "default";
    // Pictures have no row in the type table, so the type rule falls back to the system's folder
    // and still counts as the one that suggested it.
    QTest::newRow("system folder for pictures")
        << "" << "/home/u/dl" << true << true << tunersRecord("http://other.org/p.png", {tunersFile("p.png")})
        << tunersPictures << "type";
    QTest::newRow("empty default is the system Downloads folder")
        << "" << "" << true << true << tunersRecord("http://other.org/x.bin", {tunersFile("x.bin")})
        << tunersDownloads << "default";
    Record pageOnly = tunersRecord({}, {tunersFile("x.bin")});
    // Lies in the same directory as the remembered address, so it yields the same keys.
    pageOnly.source.webPageUrl = QUrl("http://example.com/files/page.html");
    QTest::newRow("invalid source found by its web page") << "" << "/home/u/dl" << true << true << pageOnly
                                                          << "/home/u/by-url" << "";
    Record chosen = video;
    chosen.destination.path = "/home/u/mine";
    QTest::newRow("a set folder stays, even against the fixed folder")
        << "/fixed" << "/home/u/dl" << true << true << chosen << "/home/u/mine" << "";
}

void TstDownloadTuners::chainChoosesFolder()
{
    QFETCH(Record, info);
    QFETCH(QString, suggestedBy);
    QFETCH(QString, fixedPath);
    QFETCH(QString, defaultPath);
    QFETCH(bool, byUrlOn);
    QFETCH(bool, byTypeOn);
    // Only opens the database for the tables filled below. The rows have to be in the file before
    // restarted is built, or its tuners might not see them.
    TunersStart start(dbPath(), true);
    {
        // what an earlier start remembered
        PathByUrlHashSqlTable urls(start.db, start.mapper);
        // An address has two keys, one for the host and one for the directory; the file name
        // counts in neither, so a.mkv finds what is stored here.
        for (const QString& key : DownloadTunerBySourceUrl::urlKeys(QUrl("http://example.com/files/")))
            QVERIFY(urls.write(key, "/home/u/by-url"));
        PathByFileTypeSqlTable types(start.db, start.mapper);
        QVERIFY(types.write(2, "/home/u/videos"));
    }
    TunersStart restarted(dbPath(), true);
    restarted.set(DmCoreSettings::FixedDownloadPath, fixedPath);
    restarted.set(DmCoreSettings::DefaultDownloadPath, defaultPath);
    restarted.set(DmCoreSettings::DownloadPathDependsOnSourceUrl, byUrlOn ? "1" : "0");
    restarted.set(DmCoreSettings::DownloadPathDependsOnFileType, byTypeOn ? "1" : "0");

    const QString before = info.destination.path;
    auto acc = AccInfo::create();
    QVERIFY(restarted.chain.tune(1, info, acc));
    QCOMPARE(info.destination.type, int(DdtFolder));
    QTEST(info.destination.path, "folder");
    const QHash<QString, const AbstractDownloadPersistentInfoTuner*> tuners{
        {"fixed", restarted.fixed}, {"type", restarted.byType}, {"default", restarted.byDefault}, {"", nullptr}};
    QCOMPARE(acc->suggestingTuner, tuners.value(suggestedBy));
    // The note has to hold the folder as applied, since a later run tells its own suggestion from
    // a user's folder by it.
    QCOMPARE(acc->suggestedFolder, suggestedBy.isEmpty() ? QString() : info.destination.path);
    if (!before.isEmpty())
        QCOMPARE(info.destination.path, before);
}

void TstDownloadTuners::repeatedRunReplacesOnlyOwnSuggestion()
{
    TunersStart start(dbPath(), false);
    start.set(DmCoreSettings::DownloadPathDependsOnFileType, "1");
    start.set(DmCoreSettings::FixedDownloadPath, "/fixed/%server%");
    Record info = tunersRecord("http://example.com/a.mkv", {tunersFile("a.mkv")});
    // The same info object goes through the runs below; without its note of who suggested what, a
    // folder once filled in could not be replaced.
    auto acc = AccInfo::create();
    start.chain.tune(1, info, acc);
    QCOMPARE(info.destination.path, QStringLiteral("/fixed/example.com"));

    // the source moved: the fixed folder's own suggestion follows it
    info.source.url = QUrl("http://mirror.net/a.mkv");
    QVERIFY(start.chain.tune(1, info, acc));
    QCOMPARE(info.destination.path, QStringLiteral("/fixed/mirror.net"));

    // without the fixed folder the file-type rule may not take the fixed tuner's folder
    start.set(DmCoreSettings::FixedDownloadPath, "");
    start.chain.tune(1, info, acc);
    QCOMPARE(info.destination.path, QStringLiteral("/fixed/mirror.net"));

    // the type rule replaces its own suggestion, never the user's folder
    Record typed = tunersRecord("http://example.com/a.mkv", {tunersFile("a.mkv")});
    auto typedAcc = AccInfo::create();
    start.chain.tune(1, typed, typedAcc);
    QCOMPARE(typed.destination.path, tunersMovies);
    QCOMPARE(typedAcc->suggestingTuner, start.byType);
    // The decided type is kept by the file type tuner, so this alone moves the suggestion from
    // Movies to Pictures.
    typed.allFilesType = 3;
    start.chain.tune(1, typed, typedAcc);
    QCOMPARE(typed.destination.path, tunersPictures);
    // The path now differs from the noted suggestion, which marks it as the user's. Type 2 would
    // otherwise bring back Movies.
    typed.destination.path = "/home/u/mine";
    typed.allFilesType = 2;
    QVERIFY(!start.chain.tune(1, typed, typedAcc));
    QCOMPARE(typed.destination.path, QStringLiteral("/home/u/mine"));
}

void TstDownloadTuners::remembering_data()
{
    QTest::addColumn<bool>("byUrlOn");
    QTest::addColumn<bool>("byTypeOn");
    QTest::addColumn<bool>("addressKnown");
    QTest::addColumn<QString>("userFolder");
    QTest::addColumn<quint64>("fields");
    QTest::addColumn<QString>("storedDefault");
    QTest::addColumn<QStringList>("urlFolders");
    QTest::addColumn<QStringList>("typeRows");

    const QString dl = "appdir/dl";
    const QString known = "/home/u/by-url";
    // 0x100 does not include the destination, so the differing folder is ignored.
    QTest::newRow("destination untouched writes nothing")
        << false << false << false << tunersAppDir + "/other" << quint64(0x100) << dl << QStringList()
        << QStringList();
    // the address keeps every folder the user confirms, the default among them
    QTest::newRow("default picked again: only the address records it")
        << false << false << false << tunersAppDir + "/dl" << quint64(1) << dl << QStringList{dl, dl}
        << QStringList();
    // The suggestion came from the default, so the default moves. The folder appears twice in the
    // address table because host and directory each have a row.
    QTest::newRow("another folder becomes the default, portable")
        << false << false << false << tunersAppDir + "/other" << quint64(1) << "appdir/other"
        << QStringList{"appdir/other", "appdir/other"} << QStringList();
    // The suggestion came from the address, so the correction goes there alone: default and type
    // rule were not what the user decided against.
    QTest::newRow("against the address only its two rows change")
        << true << true << true << "/home/u/new" << quint64(1) << dl << QStringList{"/home/u/new", "/home/u/new"}
        << QStringList();
    QTest::newRow("address folder kept changes nothing")
        << true << true << true << known << quint64(1) << dl << QStringList{known, known} << QStringList();
    // The type tuner had suggested Movies, so its row 2 takes the new folder. The address is
    // recorded although its rule is off.
    QTest::newRow("against the type rule the type row, not the default")
        << false << true << false << tunersAppDir + "/films" << quint64(1) << dl
        << QStringList{"appdir/films", "appdir/films"} << QStringList{"2=appdir/films"};
    // No row is needed for the system's own folder, and without one videos keep following it.
    QTest::newRow("type folder picked again writes no type row")
        << false << true << false << tunersMovies << quint64(1) << dl << QStringList{tunersMovies, tunersMovies}
        << QStringList();
}

void TstDownloadTuners::remembering()
{
    QFETCH(bool, byUrlOn);
    QFETCH(bool, byTypeOn);
    QFETCH(bool, addressKnown);
    QFETCH(QString, userFolder);
    QFETCH(quint64, fields);
    const QUrl url("http://example.com/files/a.mkv");
    if (addressKnown) {
        TunersStart earlier(dbPath(), true);
        Record info = tunersRecord(url.toString(), {tunersFile("a.mkv")});
        earlier.create(info, "/home/u/by-url");
    }
    TunersStart start(dbPath(), true);
    // Set after the earlier start, whose pick can have moved the stored default to /home/u/by-url.
    start.set(DmCoreSettings::DefaultDownloadPath, "appdir/dl");
    start.set(DmCoreSettings::DownloadPathDependsOnSourceUrl, byUrlOn ? "1" : "0");
    start.set(DmCoreSettings::DownloadPathDependsOnFileType, byTypeOn ? "1" : "0");
    Record info = tunersRecord(url.toString(), {tunersFile("a.mkv")});
    auto acc = start.create(info);
    if (addressKnown)
        QCOMPARE(info.destination.path, QStringLiteral("/home/u/by-url"));
    info.destination.path = userFolder;
    // Created after the settings above are written, so it counts only what onUserChangedSettings()
    // causes.
    QSignalSpy changes(start.settings.data(), &QtAppAbstractSettingsManager::valuesChanged);
    start.chain.onUserChangedSettings(1, info, acc, fields);

    QFETCH(QString, storedDefault);
    QCOMPARE(start.setting(DmCoreSettings::DefaultDownloadPath), storedDefault);
    // A changed default gives one signal; folders kept in the tables are no settings and give
    // none.
    QCOMPARE(changes.size(), storedDefault == "appdir/dl" ? 0 : 1);
    if (!changes.isEmpty())
        QCOMPARE(changes.first().at(1).toString(), QString());
    QTEST(start.paths("pathByUrlHash"), "urlFolders");
    QTEST(start.rows("pathByFileType"), "typeRows");
}

void TstDownloadTuners::addressRememberedWhileRuleOff()
{
    TunersStart start(dbPath(), false);
    start.set(DmCoreSettings::DefaultDownloadPath, "/home/u/dl");
    start.set(DmCoreSettings::DownloadPathDependsOnSourceUrl, "0");
    // Letter case, query and file name do not count: the keys expected below are those of
    // files/b.zip on the lower-case host.
    Record first = tunersRecord("http://Example.com/Files/a.zip?t=1", {tunersFile("a.zip")});
    start.create(first, "/home/u/from-example");
    const QStringList keys = DownloadTunerBySourceUrl::urlKeys(QUrl("http://example.com/files/b.zip"));
    QStringList expected{keys.at(0) + "=/home/u/from-example", keys.at(1) + "=/home/u/from-example"};
    expected.sort();
    QCOMPARE(start.rows("pathByUrlHash"), expected);
    // the user picked against the default: that is remembered too
    QCOMPARE(start.setting(DmCoreSettings::DefaultDownloadPath), QStringLiteral("/home/u/from-example"));
    // Undoes that, or the lookup with the rule off would give from-example too and prove nothing.
    start.set(DmCoreSettings::DefaultDownloadPath, "/home/u/dl");

    const Record sameDir = tunersRecord("https://example.com/files/b.zip", {tunersFile("b.zip")});
    QCOMPARE(start.folderFor(sameDir), QStringLiteral("/home/u/dl"));
    start.set(DmCoreSettings::DownloadPathDependsOnSourceUrl, "1");
    QCOMPARE(start.folderFor(sameDir), QStringLiteral("/home/u/from-example"));
    // key 1 alone serves another directory of the host
    QCOMPARE(start.folderFor(tunersRecord("http://example.com/other/c.zip", {tunersFile("c.zip")})),
             QStringLiteral("/home/u/from-example"));

    // another directory of the host adds its key 2 and moves the host's key,
    // which is looked up first: the last choice on the host wins
    Record second = tunersRecord("http://example.com/music/s.zip", {tunersFile("s.zip")});
    start.create(second, "/home/u/music");
    const QStringList musicKeys = DownloadTunerBySourceUrl::urlKeys(second.source.url);
    // keys.at(0) belongs to the host and is shared, so it is overwritten; only the directory key
    // at(1) is new, making three rows.
    expected = QStringList{keys.at(0) + "=/home/u/music", keys.at(1) + "=/home/u/from-example",
                           musicKeys.at(1) + "=/home/u/music"};
    expected.sort();
    QCOMPARE(start.rows("pathByUrlHash"), expected);
    QCOMPARE(start.folderFor(sameDir), QStringLiteral("/home/u/music"));

    // looked up by its web page, but nothing is remembered for an invalid source
    Record pageOnly = tunersRecord({}, {tunersFile("x.bin")});
    pageOnly.source.webPageUrl = QUrl("http://page.org/watch");
    start.create(pageOnly, "/home/u/page");
    QCOMPARE(start.rows("pathByUrlHash").size(), 3);
    // no host, no keys
    Record local = tunersRecord("file:///home/u/a.zip", {tunersFile("a.zip")});
    start.create(local, "/home/u/local");
    QCOMPARE(start.rows("pathByUrlHash").size(), 3);
}

void TstDownloadTuners::rememberedFoldersSurviveRestart()
{
    {
        TunersStart start(dbPath(), true);
        start.set(DmCoreSettings::DownloadPathDependsOnFileType, "1");
        start.set(DmCoreSettings::DownloadPathDependsOnSourceUrl, "1");
        Record fromSite = tunersRecord("http://c.net/d/p.zip", {tunersFile("p.zip")});
        start.create(fromSite, "/home/u/site");
        Record byDefault = tunersRecord("http://a.net/x.bin", {tunersFile("x.bin")});
        // A copy, because create() fills in the folder and byDefault has to reach the tuners
        // without one later.
        Record probe = byDefault;
        // The pick for c.net went against the default and moved it, so an unrelated host is now
        // offered that folder.
        QCOMPARE(start.create(probe)->suggestedFolder, QStringLiteral("/home/u/site"));
        start.create(byDefault, tunersAppDir + "/Downloads");
        Record video = tunersRecord("http://b.net/v.mkv", {tunersFile("v.mkv")});
        start.create(video, tunersAppDir + "/Films");
        // The zip and bin picks left no type row; only the video pick went against the type rule.
        QCOMPARE(start.rows("pathByFileType"), QStringList{"2=appdir/Films"});
    }
    TunersStart restarted(dbPath(), true);
    QCOMPARE(restarted.setting(DmCoreSettings::DefaultDownloadPath), QStringLiteral("appdir/Downloads"));
    QCOMPARE(restarted.folderFor(tunersRecord("http://z.net/y.bin", {tunersFile("y.bin")})),
             tunersAppDir + "/Downloads");
    // avi and mkv share type 2, so the folder remembered for one serves the other.
    QCOMPARE(restarted.folderFor(tunersRecord("http://z.net/w.avi", {tunersFile("w.avi")})),
             tunersAppDir + "/Films");
    QCOMPARE(restarted.folderFor(tunersRecord("http://c.net/d/q.mkv", {tunersFile("q.mkv")})),
             QStringLiteral("/home/u/site"));
}

void TstDownloadTuners::failedTableWriteServesThisRun()
{
    TunersStart start(dbPath(), false);
    start.set(DmCoreSettings::DownloadPathDependsOnFileType, "1");
    start.set(DmCoreSettings::DownloadPathDependsOnSourceUrl, "1");
    // Dropped after the tuners are built, so their later writes fail and only what they hold in
    // memory can answer.
    QVERIFY(start.exec("DROP TABLE pathByFileType"));
    QVERIFY(start.exec("DROP TABLE pathByUrlHash"));
    Record video = tunersRecord("http://b.net/v.mkv", {tunersFile("v.mkv")});
    start.create(video, "/home/u/films");
    QCOMPARE(start.rows("pathByFileType"), QStringList{"<no table>"});
    // Same host, so the address rule answers. The next check switches it off and takes another
    // host, leaving the type rule alone to give the folder.
    QCOMPARE(start.folderFor(tunersRecord("http://b.net/w.avi", {tunersFile("w.avi")})),
             QStringLiteral("/home/u/films"));
    start.set(DmCoreSettings::DownloadPathDependsOnSourceUrl, "0");
    QCOMPARE(start.folderFor(tunersRecord("http://q.net/w.avi", {tunersFile("w.avi")})),
             QStringLiteral("/home/u/films"));

    // the next start finds the tables empty again
    TunersStart restarted(dbPath(), false);
    restarted.set(DmCoreSettings::DownloadPathDependsOnFileType, "1");
    // The address rule is still off, as stored by the previous start, so this checks the type
    // rule's fallback.
    QCOMPARE(restarted.folderFor(tunersRecord("http://b.net/w.avi", {tunersFile("w.avi")})), tunersMovies);
}

void TstDownloadTuners::optionsTuner()
{
    auto settings = QSharedPointer<QtAppSettingsInMemoryManager>::create();
    auto defaults = QSharedPointer<DefaultDownloadOptionsManager>::create(settings);
    defaults->setValue(AbstractDownloadOption::PreferredVideoHeight, 720);
    defaults->setValue(AbstractDownloadOption::PreferredFileFormat, "webm");
    defaults->setValue(AbstractDownloadOption::DownloadSubtitles, true);
    defaults->setValue(AbstractDownloadOption::PreferredLanguageCode, "de"); // not supported below
    DownloadOptionsTuner tuner(defaults);
    AccInfo acc;

    FakeDownload download(5);
    // PreferredLanguageCode is left out, so its default must not reach the download.
    download.record.supportedOptions = AbstractDownloadOption::PreferredVideoHeight |
                                       AbstractDownloadOption::PreferredFileFormat |
                                       AbstractDownloadOption::DownloadSubtitles | AbstractDownloadOption::AddDateToFileName;
    // Equal to its default already; the change reported below comes from the height and the
    // subtitles.
    download.setOption(AbstractDownloadOption::PreferredFileFormat, "webm");
    download.setOption(AbstractDownloadOption::AddDateToFileName, true); // no default: stays
    QVERIFY(tuner.tune(&download, acc));
    QCOMPARE(download.option(AbstractDownloadOption::PreferredVideoHeight), QVariant(720));
    QCOMPARE(download.option(AbstractDownloadOption::DownloadSubtitles), QVariant(true));
    QCOMPARE(download.option(AbstractDownloadOption::AddDateToFileName), QVariant(true));
    QVERIFY(!download.option(AbstractDownloadOption::PreferredLanguageCode).isValid());
    QVERIFY(!tuner.tune(&download, acc)); // everything equals the defaults now

    // a final download is left alone
    FakeDownload built(6);
    built.record.flags = AbstractDownloadPersistentInfo::FlagFinalDownload;
    built.record.supportedOptions = AbstractDownloadOption::PreferredVideoHeight;
    QVERIFY(!tuner.tune(&built, acc));
    QVERIFY(!built.option(AbstractDownloadOption::PreferredVideoHeight).isValid());

    // the user's choices while creating become the next defaults, in order
    tuner.onUserChangedOptions(5,
                               {{AbstractDownloadOption::PreferredVideoHeight, 1080},
                                {AbstractDownloadOption::PreferredFileFormat, "mp4"},
                                {AbstractDownloadOption::PreferredVideoHeight, 480}},
                               acc, true);
    // 480 comes after 1080 in the list, and the later entry for an option wins.
    QCOMPARE(defaults->value(AbstractDownloadOption::PreferredVideoHeight), QVariant(480));
    // The defaults live in the settings store under the option's name with the DownloadOption_
    // prefix.
    QCOMPARE(settings->value("DownloadOption_PreferredFileFormat"), QStringLiteral("mp4"));
    // changes to an existing download keep the defaults
    tuner.onUserChangedOptions(5, {{AbstractDownloadOption::PreferredFileFormat, "mkv"}}, acc, false);
    // mkv was passed with false as the last argument, which marks a download that already exists,
    // so mp4 remains.
    QCOMPARE(defaults->value(AbstractDownloadOption::PreferredFileFormat), QVariant("mp4"));
}

QTEST_MAIN(TstDownloadTuners)
#include "tst_downloadtuners.moc"
