/*
 * Checks the main downloads table: that records load as they were saved, that damaged or older
 * rows are repaired or given defaults, and that passwords in links stay out of the file. Tests
 * save records through the table or write rows with raw SQL, then call loadAll and compare
 * records, log messages and the rows left in the file. The larger tests load the same rows with
 * different numbers of decoding threads, and whole or in two halves, and take the first plain load
 * as the measure for the others. Builders at the top make a record with its fields set and records
 * that vary with their id.
 */
#include <QtTest>
#include <atomic>
#include <limits>
#include <QSemaphore>
#include "../dbtesthelpers.h"
#include "inet/qt/download/abstractdownloadpersistentinfokeyvalue.h"
#include "inet/qt/download/abstractdownloadlinkpassword.h"
#include "qt/db/downloads/abstractdownloadssqllinkpasswords.h"
#include "qt/db/downloads/abstractdownloadssqltable.h"
#include "qt/db/downloads/sqlstreamblobvalues.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "qt/misc/portablepathsmapper.h"
#include "testdatabase.h"

namespace {

using InfoRef = AbstractDownloadsInfosKeeper::InfoRef;

// Copies the record into a new shared object with a lock of its own, the form save takes. The test
// can go on changing its own record without touching the one handed over.
InfoRef refOf(const AbstractDownloadPersistentInfo& info)
{
    InfoRef ref;
    ref.infoPtr = QSharedPointer<AbstractDownloadPersistentInfo>::create(info);
    ref.lockPtr = QSharedPointer<QReadWriteLock>::create();
    return ref;
}

// The folder the mapper below replaces. A path such as /opt/Vlt/data/x is stored as appdir/data/x
// and mapped back on load.
const QString AppDir = QStringLiteral("/opt/Vlt");

QSharedPointer<const PortablePathsMapper> portableMapper()
{
    return QSharedPointer<const PortablePathsMapper>::create(
        true, QList<PortablePathsMapper::Mapping>{{AppDir, QStringLiteral("appdir")}});
}

// Every field the table keeps, none at its default.
AbstractDownloadPersistentInfo fullRecord()
{
    AbstractDownloadPersistentInfo i;
    // The null name between two others checks that the chain keeps its length and its order, not
    // just the names that have text.
    i.rarelySet.edit().originatorsNamesChain = {QStringLiteral("browser"), QString(), QStringLiteral("batch")};
    i.uuid = QUuid::createUuid();
    i.rarelySet.edit().guid = {2, 3, QStringLiteral("guid-text")};
    i.moduleUid = QStringLiteral("downloadsweb");
    i.createdBy = 1;
    i.flags = 0x8000000000000002ULL; // the top bit alone is the damaged value, not this
    // Row 10 of the first test uses this record and row 11 names 10 as its parent, so the list and
    // the child's own link agree and the load has nothing to mend. Users of the record under other
    // ids have to change the list, as variedRecord does.
    i.rarelySet.edit().childrenDownloadsIds = {11};
    i.desc = {QStringLiteral("Desc ü"), {1, 2}, QUrl(QStringLiteral("https://img.invalid/p.png")),
              QStringLiteral("1:02"), QStringLiteral("3 days")};
    i.source.url = QUrl(QStringLiteral("https://example.invalid/a b/ü?q=1 2#frag"));
    i.source.referer = QStringLiteral("https://example.invalid/page");
    QNetworkCookie c1("sid", "abc");
    c1.setDomain(QStringLiteral(".example.invalid"));
    c1.setPath(QStringLiteral("/"));
    c1.setHttpOnly(true);
    i.source.rarelySet.edit().cookies = {c1, QNetworkCookie("lang", "en")};
    // The length 8 counts the NUL and the x after it. Without it the data would end at the NUL.
    i.source.rarelySet.edit().postData = QByteArray("a=1&b=\0x", 8);
    i.source.webPageUrl = QUrl(QStringLiteral("https://example.invalid/watch?v=1"));
    i.source.rarelySet.edit().customData = {{QStringLiteral("n"), 5}, {QStringLiteral("nested"), QVariantHash{{"k", "v"}}}};
    i.source.flags = 5;
    i.destination = {DdtFolder, AppDir + QStringLiteral("/Downloads"), QByteArray()};
    AbstractDownloadMirrorInfo mirror;
    mirror.source.url = QUrl(QStringLiteral("https://mirror.invalid/f"));
    i.rarelySet.edit().mirrors = {mirror};
    i.title = QStringLiteral("Title");
    i.creationTime = QDateTime::fromSecsSinceEpoch(1700000000);
    i.finishedTime = QDateTime::fromSecsSinceEpoch(1700000100);
    i.resumeData = {{QStringLiteral("options"), QVariantHash{{"1", true}}}, {QStringLiteral("pos"), qint64(77)}};
    i.lastError = AbstractError(404, "HttpError", "web,12", "not found");
    i.lastErrorTime = QDateTime::fromSecsSinceEpoch(1700000200);
    i.resumeSupport = 1;
    AbstractDownloadFileInfo f;
    f.originType = 2;
    f.details.edit().type = VideoFile;
    f.details.edit().contentType = QStringLiteral("video/mp4");
    f.details.edit().width = 1920;
    f.path = QStringLiteral("movie.mp4");
    f.size = 1000;
    f.lastModified = QDateTime::fromMSecsSinceEpoch(1600000000123);
    f.priority = 5;
    f.sections = {{0, 500, 500}, {500, 500, 20}};
    f.writeOffset = 3;
    f.tmpPath = QStringLiteral("movie.mp4.part");
    f.flags = AbstractDownloadFileInfo::FileCreated;
    i.files = {f};
    i.allFilesType = VideoFile;
    i.rarelySet.edit().preferredFileTitle = QStringLiteral("pref");
    i.rarelySet.edit().preferredFileExt = QStringLiteral("mkv");
    i.tbu2c = 123456789012LL;
    i.priority = 3;
    // The top bit is set, which is beyond a signed 64-bit integer, the widest integer SQLite
    // stores. The value therefore passes through the column as a negative number and has to come
    // back with the same bits.
    i.supportedOptions = 0xF0000000000000F0ULL;
    i.rarelySet.edit().userAgent = QStringLiteral("Agent/1");
    i.webBrowser = 2;
    i.rarelySet.edit().subtitles = {{1, QUrl(QStringLiteral("https://s.invalid/en.vtt")), QStringLiteral("vtt"), QStringLiteral("en"),
                    QStringLiteral("English")}};
    // Zero is a real index here and not a missing one: a row with NULL in this column loads as -1.
    i.launchableFileIndex = 0;
    i.existingFileReaction = 3;
    i.order = 42;
    return i;
}

// Records that differ from one row to the next in what the loader shares or
// skips: servers beyond the recent ones, folders, modules, titles that are
// their file's name or not, empty lists and values, children.
AbstractDownloadPersistentInfo variedRecord(qint64 id)
{
    // Ids have to be zero or greater, since id % 4 also picks an entry of the modules array
    // further down.
    AbstractDownloadPersistentInfo i = id % 4 == 0 ? fullRecord() : AbstractDownloadPersistentInfo();
    i.uuid = QUuid::createUuid();
    // The full record lists child 11, which would be wrong for most ids. The links are made anew
    // below: 19 lists 20, and 20 names 19 as its parent.
    i.rarelySet.edit().childrenDownloadsIds.clear();
    if (id % 10 == 9)
        i.rarelySet.edit().childrenDownloadsIds = {id + 1};
    // The last id used by a test should not end in 9, or its record would list a child that has no
    // row and the load would change the list.
    if (id % 10 == 0)
        i.parentDownloadId = id - 1;
    const QString ids = QString::number(id);
    static const char* const modules[] = {"downloadsweb", "downloadsweb", "downloadstorrent", ""};
    i.moduleUid = QLatin1String(modules[id % 4]);
    // For multiples of 13 the URL is left as the base record has it: empty for id 13, the full
    // record's for id 52. The others spread over eleven hosts, and only some have a query or a
    // fragment.
    if (id % 13 != 0) {
        i.source.url = QUrl(QStringLiteral("https://host%1.example.invalid/pub/%2%3%4")
                                .arg(id % 11)
                                .arg(ids, id % 3 == 0 ? QStringLiteral("?q=") + ids : QString(),
                                     id % 5 == 0 ? QStringLiteral("#f") : QString()));
    }
    // A third of the folders lie outside AppDir and are stored as they are. The others alternate
    // between two folders under it, so mapped paths repeat from row to row.
    i.destination = {DdtFolder, id % 3 == 0 ? QStringLiteral("/home/u/d") : AppDir + QStringLiteral("/d%1").arg(id % 2),
                     QByteArray()};
    i.rarelySet.edit().userAgent = id % 6 == 0 ? QString() : QStringLiteral("Agent/%1").arg(id % 2);
    i.files.clear();
    // Gives no file, one file or two files by id % 3. Even ids have their section complete, and
    // odd ones have only f bytes of it.
    for (qint64 f = 0; f < id % 3; ++f) {
        AbstractDownloadFileInfo file;
        file.path = QStringLiteral("file %1-%2.iso").arg(ids).arg(f);
        file.size = id * 1000 + f;
        file.sections = {{0, file.size, id % 2 == 0 ? file.size : f}};
        file.flags = AbstractDownloadFileInfo::FileCreated;
        i.files.append(file);
    }
    // When id % 3 is 1 the loop above made exactly one file, so first() is valid and the title
    // equals that file's name. Otherwise the title is a text of its own with a letter outside
    // ASCII.
    i.title = id % 3 == 1 ? i.files.first().path : QStringLiteral("Title ü ") + ids;
    i.creationTime = QDateTime::fromSecsSinceEpoch(1700000000 + id);
    if (id % 2 == 0)
        i.finishedTime = QDateTime::fromSecsSinceEpoch(1700005000 + id);
    i.flags = quint64(id % 8);
    // Orders mostly fall as ids rise, with multiples of 7 breaking the pattern: id 7 has order 7
    // and id 8 has 99992. A load that put the id in place of the order would be noticed.
    i.order = id % 7 == 0 ? id : 100000 - id;
    return i;
}

// The database file and its journal as they lie on disk.
QByteArray databaseFileBytes(const TestDatabase& t)
{
    // Reads the raw bytes, so content that no query returns any more is seen too. The journal is
    // included because it can hold earlier content of changed pages; if there is none, it adds
    // nothing.
    QByteArray bytes;
    for (const QString& path : {t.filePath(), t.filePath() + QStringLiteral("-journal")}) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            bytes += file.readAll();
    }
    return bytes;
}

// An unusual text, so that finding it in the file's bytes can only mean a password was written
// there.
const QByteArray LinkSecret = "Xq7-unique-secret";

} // namespace

// A slot whose name ends in _data runs before the slot of the same name and supplies the rows it
// is called with. Tests share nothing but the constants and builders above.
class TstDownloadsSqlTable : public QObject
{
    Q_OBJECT
private slots:
    void everyFieldRoundTrips();
    void emptyValuesAndPortablePathsInTheRow();
    void columnsOfAnOlderFileGiveDefaults_data();
    void columnsOfAnOlderFileGiveDefaults();
    void loadRepairsRecordsAndChildLinks();
    void childOfAnUnreadableParentKeepsItsRow();
    void storedUrlsLoadAsTheyParse();
    void textsRowsRepeatLoadAsEachRowStoresThem();
    void aTitleThatIsItsFilesNameSharesItsText();
    void idsFarApartLoadIntoATableOfTheirSize();
    void aReadThatStopsPartWayIsReported();
    void recordsMadeOnThreadsAreThoseStored();
    void halvesReadBesideGiveTheTableReadWhole();
    void oddValuesLoadAsStoredWholeAndInHalves();
    void partsSetInOneFieldAloneLoadAsStored();
    void aLinksPasswordNeverReachesTheFile();
    void oldRowsPasswordsMoveOutInOneTransaction();
};

// Saves a full record and a nearly empty child with one table object and loads them with another,
// so the values have to come from the file and not from anything the first object held.
void TstDownloadsSqlTable::everyFieldRoundTrips()
{
    TestDatabase t;
    const AbstractDownloadPersistentInfo parent = fullRecord();
    AbstractDownloadPersistentInfo child;
    child.uuid = QUuid::createUuid();
    child.parentDownloadId = 10;
    child.creationTime = QDateTime::fromSecsSinceEpoch(1);
    {
        AbstractDownloadsSqlTable table(t.db(), portableMapper());
        QVERIFY(!table.failed);
        bool ok = false;
        QVERIFY(table.loadAll(&ok).isEmpty());
        QVERIFY(ok);
        QVERIFY(table.save(10, refOf(parent)));
        QVERIFY(table.save(11, refOf(child)));
        // A reference without a record is refused, and the size check below shows that no row 12
        // was made.
        QVERIFY(!table.save(12, InfoRef()));
    }
    AbstractDownloadsSqlTable table(t.db(), portableMapper());
    bool ok = false;
    const auto all = table.loadAll(&ok);
    QVERIFY(ok);
    QCOMPARE(all.size(), 2);
    // Field by field, so that a failure names the field.
    const QVariantHash expected = toVariantHash(parent);
    const QVariantHash loaded = toVariantHash(*all.value(10));
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(loaded.value(it.key()) == it.value(), qPrintable(it.key()));
    // Cookies are compared directly as well, so the check does not depend on how the variant hash
    // presents them.
    QCOMPARE(all.value(10)->source.rarelySet->cookies, parent.source.rarelySet->cookies);
    QCOMPARE(all.value(11)->parentDownloadId, 10);

    // The list may name ids without a row: 99 does not keep the other two from being removed.
    QVERIFY(table.remove({11, 10, 99}));
    QCOMPARE(t.rowCount(QStringLiteral("downloads")), 0);
}

// Looks at the row itself as well as the loaded record, because an empty value and a mapped path
// have a stored form the loaded record does not show.
void TstDownloadsSqlTable::emptyValuesAndPortablePathsInTheRow()
{
    TestDatabase t;
    AbstractDownloadsSqlTable table(t.db(), portableMapper());
    AbstractDownloadPersistentInfo empty;
    empty.uuid = QUuid::createUuid();
    empty.destination = {DdtMemory, QString(), QByteArray("held in memory")};
    AbstractDownloadPersistentInfo portable = empty;
    portable.destination = {DdtFolder, AppDir + QStringLiteral("/data/x"), QByteArray()};
    AbstractDownloadPersistentInfo elsewhere = empty;
    // This folder begins with the same characters as AppDir but is not inside it. Mapping by text
    // alone would turn it into appdirOther/x.
    elsewhere.destination = {DdtFolder, QStringLiteral("/opt/VltOther/x"), QByteArray()};
    QVERIFY(table.save(1, refOf(empty)));
    QVERIFY(table.save(2, refOf(portable)));
    QVERIFY(table.save(3, refOf(elsewhere)));

    // Reads one column with plain SQL, past the table's own conversions.
    auto column = [&](const char* name, int id) {
        return t.scalar(QStringLiteral("SELECT %1 FROM downloads WHERE id=%2").arg(QLatin1String(name)).arg(id));
    };
    QVERIFY(column("lastResult", 1).toByteArray().isEmpty());
    QVERIFY(column("mirrors", 1).toByteArray().isEmpty());
    QVERIFY(column("resumeData", 1).toByteArray().isEmpty());
    // Empty lists of subtitles and files are stored as blobs that have bytes, while the three
    // columns above are empty. The difference is part of the stored format and must stay.
    QVERIFY(!column("subtitles", 1).toByteArray().isEmpty());
    QVERIFY(!column("files", 1).toByteArray().isEmpty());
    QCOMPARE(column("uuid", 1).toByteArray(), empty.uuid.toByteArray(QUuid::WithBraces));
    QCOMPARE(column("destinationPath", 2).toString(), QStringLiteral("appdir/data/x"));
    QCOMPARE(column("destinationPath", 3).toString(), QStringLiteral("/opt/VltOther/x"));

    const auto all = table.loadAll();
    QCOMPARE(all.value(1)->lastError->code, 0);
    QVERIFY(all.value(1)->destination.data.isEmpty()); // memory destinations are not kept
    QCOMPARE(all.value(2)->destination.path, AppDir + QStringLiteral("/data/x"));
    // Without the mapper the stored macro form stays as it is.
    AbstractDownloadsSqlTable plain(t.db(), nullptr);
    QCOMPARE(plain.loadAll().value(2)->destination.path, QStringLiteral("appdir/data/x"));
}

// Each row names a column, the value put into it, the loaded field to look at, what that field
// must hold and whether the flags warning is expected. Column and field names can differ: desc is
// checked through descTitle, and downloadOrder through order.
void TstDownloadsSqlTable::columnsOfAnOlderFileGiveDefaults_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("stored"); // invalid: NULL
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<bool>("flagsWarning");
    // An invalid QVariant is bound as NULL by Qt's SQL classes, so this one value stands for a
    // missing column in the rows below.
    const QVariant null;
    QTest::newRow("guidType2") << "guidType2" << null << "guidType2" << QVariant(1) << false;
    QTest::newRow("priority") << "priority" << null << "priority" << QVariant(10) << false;
    QTest::newRow("webBrowser") << "webBrowser" << null << "webBrowser" << QVariant(-1) << false;
    QTest::newRow("launchableFileIndex") << "launchableFileIndex" << null << "launchableFileIndex" << QVariant(-1)
                                         << false;
    // A row without a usable order takes its id, and the row under test has id 7. Text that is no
    // number is treated in the same way.
    QTest::newRow("downloadOrder is the id") << "downloadOrder" << null << "order" << QVariant(qint64(7)) << false;
    QTest::newRow("downloadOrder not a number") << "downloadOrder" << QVariant("x") << "order"
                                                << QVariant(qint64(7)) << false;
    QTest::newRow("flags NULL") << "flags" << null << "flags" << QVariant(quint64(0)) << true;
    // The least signed 64-bit value has the top bit set and nothing else. It is read as damaged
    // and becomes 0 with a warning, whereas the top bit together with others, as in fullRecord, is
    // kept.
    QTest::newRow("flags top bit alone") << "flags" << QVariant(std::numeric_limits<qint64>::min()) << "flags"
                                         << QVariant(quint64(0)) << true;
    QTest::newRow("creationTime NULL is the epoch") << "creationTime" << null << "creationTime"
                                                    << QVariant(QDateTime::fromSecsSinceEpoch(0)) << false;
    // Zero means "not finished" in this column and gives an invalid date, while a missing creation
    // time gives the epoch itself.
    QTest::newRow("finishedTime 0 is no time") << "finishedTime" << QVariant(0) << "finishedTime"
                                               << QVariant(QDateTime()) << false;
    QTest::newRow("lastResultTime NULL") << "lastResultTime" << null << "lastErrorTime" << QVariant(QDateTime())
                                         << false;
    QTest::newRow("lastResult NULL") << "lastResult" << null << "lastErrorCode" << QVariant(0) << false;
    // The size 5 is passed because the data starts with NULs. The load must still succeed, and
    // only the description stays empty.
    QTest::newRow("a desc blob that is cut short") << "desc" << QVariant(QByteArray("\0\0\0\x05\0", 5)) << "descTitle"
                                                   << QVariant(QString()) << false;
    QTest::newRow("files NULL") << "files" << null << "filesCount" << QVariant(0) << false;
    QTest::newRow("mirrors NULL") << "mirrors" << null << "mirrorsCount" << QVariant(0) << false;
}

void TstDownloadsSqlTable::columnsOfAnOlderFileGiveDefaults()
{
    QFETCH(QString, column);
    QFETCH(QVariant, stored);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    QFETCH(bool, flagsWarning);
    // The order matters here: the old table and its row have to exist before the table object is
    // constructed, since it is the constructor that adds the missing columns.
    TestDatabase t;
    // An older file: only a few of today's columns, the rest are added as NULL.
    QVERIFY(t.exec(QStringLiteral("CREATE TABLE downloads (id INTEGER, uuid BLOB, parentDownloadId INTEGER, "
                                  "childrenDownloadsIds TEXT, flags INTEGER, PRIMARY KEY (id))")));
    QVERIFY(t.exec(QStringLiteral("INSERT INTO downloads (id, uuid, parentDownloadId, flags) VALUES "
                                  "(7, '{5b9f1c3e-3c2d-4f7a-9a8b-112233445566}', -1, 4)")));
    // Captures the log from before the load, so that the warning can be looked for afterwards.
    TestLogCapture log;
    AbstractDownloadsSqlTable table(t.db(), nullptr);
    QVERIFY(!table.failed);
    if (column != QLatin1String("flags") || stored.isValid())
        QVERIFY(t.exec(QStringLiteral("UPDATE downloads SET %1=:v WHERE id=7").arg(column),
                       {{QStringLiteral(":v"), stored}}));
    else
        QVERIFY(t.exec(QStringLiteral("UPDATE downloads SET flags=NULL WHERE id=7")));

    bool ok = false;
    const auto all = table.loadAll(&ok);
    QVERIFY(ok);
    QVERIFY(all.contains(7));
    const AbstractDownloadPersistentInfo& i = *all.value(7);
    // Maps the field names of the data rows to loaded values. A new data row for another field
    // needs an entry here too.
    const QHash<QString, QVariant> fields{
        {"guidType2", i.rarelySet->guid.guidType},   {"priority", i.priority},
        {"webBrowser", i.webBrowser},     {"launchableFileIndex", i.launchableFileIndex},
        {"order", i.order},               {"flags", i.flags},
        {"creationTime", i.creationTime}, {"finishedTime", i.finishedTime},
        {"lastErrorTime", i.lastErrorTime}, {"lastErrorCode", i.lastError->code},
        {"descTitle", i.desc->title},      {"filesCount", int(i.files.size())},
        {"mirrorsCount", int(i.rarelySet->mirrors.size())}};
    // A misspelt field name fails at this point instead of comparing against an invalid variant.
    QVERIFY(fields.contains(field));
    QCOMPARE(fields.value(field), expected);
    // Checks both ways: the warning has to be there for damaged flags and must not appear for the
    // other columns.
    QCOMPARE(log.text().contains(QStringLiteral("WARNING: damaged Flags value, setting to 0")), flagsWarning);
    QCOMPARE(i.uuid, QUuid(QStringLiteral("{5b9f1c3e-3c2d-4f7a-9a8b-112233445566}")));
}

// One load over six rows with different faults. Parent 1 lists "3,,99": the blank entry is
// skipped, 99 is dropped because it has no row, and 2 is added because row 2 names 1 as its
// parent, which gives {2, 3}.
void TstDownloadsSqlTable::loadRepairsRecordsAndChildLinks()
{
    TestDatabase t;
    AbstractDownloadsSqlTable table(t.db(), nullptr);
    // Writes rows directly, since the faults lie in the column texts themselves. The uuid is bound
    // as bytes, matching the form the table stores.
    auto insert = [&](qint64 id, const QString& uuid, qint64 parent, const QString& children) {
        return t.exec(QStringLiteral("INSERT INTO downloads (id, uuid, parentDownloadId, childrenDownloadsIds, flags) "
                                     "VALUES (:id, :u, :p, :c, 0)"),
                      {{":id", id}, {":u", uuid.toLatin1()}, {":p", parent}, {":c", children}});
    };
    const QString u = QUuid::createUuid().toString();
    QVERIFY(insert(1, u, -1, QStringLiteral("3,,99"))); // lists 3 and a child without a row
    QVERIFY(insert(2, u, 1, QString()));                         // a child its parent does not list
    QVERIFY(insert(3, u, 1, QString()));
    QVERIFY(insert(4, QStringLiteral("{not a uuid}"), -1, QString()));
    QVERIFY(insert(5, u, 77, QString())); // an orphan: no row 77 at all
    QVERIFY(insert(6, QString(), -1, QString()));

    TestLogCapture log;
    bool ok = false;
    auto all = table.loadAll(&ok);
    QVERIFY(ok);
    QCOMPARE(QSet<qint64>(all.keyBegin(), all.keyEnd()), (QSet<qint64>{1, 2, 3, 4, 6}));
    QCOMPARE(all.value(1)->rarelySet->childrenDownloadsIds, (QList<qint64>{2, 3}));
    // The orphan is deleted from the file and not just left out of the result, so a second load
    // does not meet it again.
    QCOMPARE(t.scalar(QStringLiteral("SELECT COUNT(*) FROM downloads WHERE id=5")).toInt(), 0);
    // The list is mended in memory only, until the parent is saved.
    QCOMPARE(t.scalar(QStringLiteral("SELECT childrenDownloadsIds FROM downloads WHERE id=1")).toString(),
             QStringLiteral("3,,99"));
    QVERIFY(log.text().contains(QStringLiteral("restoring child download #2 in parent #1")));
    QVERIFY(log.text().contains(QStringLiteral("child 99 not found in parent 1. Removing it.")));
    QVERIFY(log.text().contains(QStringLiteral("parent 77 not found for child 5. Removing child.")));

    // The empty uuid was given one and written; a null-parsing one only in memory.
    const QUuid given = all.value(6)->uuid;
    QVERIFY(!given.isNull());
    QCOMPARE(QUuid::fromString(QLatin1String(t.scalar(QStringLiteral("SELECT uuid FROM downloads WHERE id=6"))
                                                 .toByteArray())),
             given);
    QVERIFY(!all.value(4)->uuid.isNull());
    QCOMPARE(t.scalar(QStringLiteral("SELECT uuid FROM downloads WHERE id=4")).toByteArray(), QByteArray("{not a uuid}"));
    QVERIFY(log.text().contains(QStringLiteral("fixed some records, updating the table...")));
    all = table.loadAll();
    // A second load gives the same uuid, so the one made for row 6 was really stored and is not
    // made anew at each start.
    QCOMPARE(all.value(6)->uuid, given);
}

// A child is deleted only when its parent has no row at all. Here the rows of parents 1 and 3
// exist but cannot be read, so children 2 and 4 load with their parent ids and nothing is removed
// from the file.
void TstDownloadsSqlTable::childOfAnUnreadableParentKeepsItsRow()
{
    TestDatabase t;
    AbstractDownloadsSqlTable table(t.db(), nullptr);
    const QString u = QUuid::createUuid().toString();
    auto insert = [&](qint64 id, const QVariant& parent, const QString& children) {
        return t.exec(QStringLiteral("INSERT INTO downloads (id, uuid, parentDownloadId, childrenDownloadsIds, flags) "
                                     "VALUES (:id, :u, :p, :c, 0)"),
                      {{":id", id}, {":u", u.toLatin1()}, {":p", parent}, {":c", children}});
    };
    QVERIFY(insert(1, -1, QStringLiteral("2,x")));   // child list does not convert: row left out
    QVERIFY(insert(2, 1, QString()));
    QVERIFY(insert(3, QStringLiteral("p"), QStringLiteral("4"))); // parent id does not convert
    QVERIFY(insert(4, 3, QString()));

    bool ok = true;
    const auto all = table.loadAll(&ok);
    // Rows left out make the load report failure, so a caller can tell this from a table that
    // really has only two rows.
    QVERIFY(!ok);
    QCOMPARE(QSet<qint64>(all.keyBegin(), all.keyEnd()), (QSet<qint64>{2, 4}));
    QCOMPARE(all.value(2)->parentDownloadId, 1);
    // Four rows are still there, the two unreadable ones included. Deleting them would lose data
    // that could yet be mended.
    QCOMPARE(t.rowCount(QStringLiteral("downloads")), 4);
}

// A stored URL has to load as the same QUrl that parsing its text alone gives. The many forms of
// one server's URL matter because anything reused from an earlier row must not leak into the next.
void TstDownloadsSqlTable::storedUrlsLoadAsTheyParse()
{
    // Plain servers (in several spellings), others whose names are no plain
    // name, URLs without a server and texts that are no valid URL.
    const QStringList texts = {QStringLiteral("https://Downloads.Example.COM/pub/a b/\u00fc?q=1 2#frag"),
                               QStringLiteral("http://user:pw@host-1.example.invalid:8080/p"),
                               QStringLiteral("HTTP://host-1.example.invalid./p"),
                               QStringLiteral("https://[2001:db8::1]/x"),
                               QStringLiteral("http://192.168.0.1/x"),
                               QStringLiteral("https://b\u00fccher.example/x"),
                               QStringLiteral("https://xn--bcher-kva.example/x"),
                               QStringLiteral("ftp://a%2Eb.invalid/x"),
                               QStringLiteral("ftp://host_x.invalid/x"),
                               QStringLiteral("file:///home/user/x"),
                               QStringLiteral("mailto:someone@example.invalid"),
                               QStringLiteral("http://exa mple.invalid/"),
                               QStringLiteral("not a url at all"),
                               QStringLiteral("http://[::1/"),
                               // One server's URLs in many forms.
                               QStringLiteral("https://downloads.example.com/a?x=1#f"),
                               QStringLiteral("https://downloads.example.com/b"),
                               QStringLiteral("https://downloads.example.com/c?"),
                               QStringLiteral("https://downloads.example.com/d#"),
                               QStringLiteral("https://downloads.example.com/e f/%7e%zz/\u00e4?q=\u00e4 b&r=%41#g h%"),
                               QStringLiteral("https://downloads.example.com/x#frag?not-a-query"),
                               QStringLiteral("https://downloads.example.com/"),
                               QStringLiteral("https://downloads.example.com//double"),
                               QStringLiteral("https://downloads.example.com/p/../q/./r"),
                               QStringLiteral("https://downloads.example.com/[]{}|\\^`\"<>"),
                               QStringLiteral("https://downloads.example.com"),
                               QStringLiteral("https://downloads.example.com:443/x"),
                               QStringLiteral("https://downloads.example.comx/y"),
                               QStringLiteral("http+x.y-z://downloads.example.com/s")};
    TestDatabase t;
    AbstractDownloadsSqlTable table(t.db(), nullptr);
    const QString u = QUuid::createUuid().toString();
    qint64 id = 0;
    // Each twice: a row reads as its own text parses, whatever rows came before.
    for (int round = 0; round < 2; ++round) {
        for (const QString& text : texts) {
            // One text goes into both URL columns, so both ways of reading it are checked against
            // the same expected value.
            QVERIFY(t.exec(QStringLiteral("INSERT INTO downloads (id, uuid, parentDownloadId, flags, url, webPageUrl) "
                                          "VALUES (:id, :u, -1, 0, :url, :url)"),
                           {{":id", ++id}, {":u", u.toLatin1()}, {":url", text}}));
        }
    }
    const auto all = table.loadAll();
    // Guards the loop below, which looks up each id without checking that it is there.
    QCOMPARE(all.size(), int(id));
    for (qint64 i = 1; i <= id; ++i) {
        // Ids start at 1 and the texts repeat after one round. With 28 texts, id 29 is the first
        // text again.
        const QString& text = texts.at((i - 1) % texts.size());
        const QUrl expected(text, QUrl::TolerantMode);
        for (const QUrl& loaded : {all.value(i)->source.url, all.value(i)->source.webPageUrl}) {
            QVERIFY2(loaded == expected, qPrintable(text));
            // Texts that do not parse are in the list as well, and they have to load as equally
            // invalid URLs.
            QVERIFY2(loaded.isValid() == expected.isValid(), qPrintable(text));
            QVERIFY2(loaded.toString(QUrl::FullyEncoded) == expected.toString(QUrl::FullyEncoded), qPrintable(text));
            QVERIFY2(loaded.host() == expected.host() && loaded.scheme() == expected.scheme(), qPrintable(text));
            // A bare ? or # at the end gives an empty query or fragment that still counts as
            // present. Comparing query() alone would not tell "c?" from "c".
            QVERIFY2(loaded.hasQuery() == expected.hasQuery() && loaded.hasFragment() == expected.hasFragment(),
                     qPrintable(text));
            QVERIFY2(loaded.path() == expected.path() && loaded.query() == expected.query()
                         && loaded.fragment() == expected.fragment() && loaded.port() == expected.port(),
                     qPrintable(text));
        }
    }
}

void TstDownloadsSqlTable::textsRowsRepeatLoadAsEachRowStoresThem()
{
    // Rows in order, each column's value against the row before it: the same
    // text, another, NULL, an integer, bytes that are not UTF-8 twice, a
    // portable folder mapped on every row, and a text again after NULL.
    struct Row
    {
        // These three are SQL literals pasted into the UPDATE, so texts carry their own quotes,
        // and NULL, a number or a CAST can stand there too.
        const char* moduleUid;
        const char* userAgent;
        const char* folder;
        QString expectedModule;
        QString expectedAgent;
        QString expectedFolder;
    };
    // The byte 0xff is never valid in UTF-8, so decoding puts the replacement character U+FFFD in
    // its place.
    const QString bad = QStringLiteral("a\uFFFD");
    const QList<Row> rows = {
        {"'web'", "'Agent/1'", "'appdir/d'", "web", "Agent/1", AppDir + "/d"},
        {"'web'", "'Agent/1'", "'appdir/d'", "web", "Agent/1", AppDir + "/d"},
        {"'torrent'", "NULL", "'/home/u'", "torrent", QString(), "/home/u"},
        {"'web'", "''", "'appdir/d'", "web", QString(), AppDir + "/d"},
        {"12", "CAST(x'61ff' AS TEXT)", "NULL", "12", bad, QString()},
        {"12", "CAST(x'61ff' AS TEXT)", "'appdir/d'", "12", bad, AppDir + "/d"},
        {"NULL", "'Agent/1'", "'appdir/d'", QString(), "Agent/1", AppDir + "/d"},
        {"'web'", "'Agent/1'", "'appdir/e'", "web", "Agent/1", AppDir + "/e"},
    };
    TestDatabase t;
    AbstractDownloadsSqlTable table(t.db(), portableMapper());
    for (int i = 0; i < rows.size(); ++i) {
        AbstractDownloadPersistentInfo info;
        info.uuid = QUuid::createUuid();
        QVERIFY(table.save(i + 1, refOf(info)));
        // The row is saved as a valid record first and then has three columns overwritten, so only
        // those columns can cause a difference.
        QVERIFY(t.exec(QStringLiteral("UPDATE downloads SET moduleUid=%1, userAgent=%2, destinationPath=%3 WHERE id=%4")
                           .arg(QLatin1String(rows[i].moduleUid), QLatin1String(rows[i].userAgent),
                                QLatin1String(rows[i].folder))
                           .arg(i + 1)));
    }
    const auto all = table.loadAll();
    QCOMPARE(all.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        const AbstractDownloadPersistentInfo& info = *all.value(i + 1);
        const QByteArray row = QByteArray::number(i + 1);
        // QString's == treats null and empty as equal, so these checks accept either for '' and
        // NULL. What they catch is a text carried over from the row before, such as row 1's agent
        // showing up in row 3.
        QVERIFY2(info.moduleUid == rows[i].expectedModule, row + ": " + info.moduleUid.toUtf8());
        QVERIFY2(info.rarelySet->userAgent == rows[i].expectedAgent, row + ": " + info.rarelySet->userAgent.toUtf8());
        QVERIFY2(info.destination.path == rows[i].expectedFolder, row + ": " + info.destination.path.toUtf8());
    }
    // Equal texts are one text in memory.
    QCOMPARE(all.value(8)->moduleUid.constData(), all.value(1)->moduleUid.constData());
    // The same data pointer means one shared buffer. For folders this shows that the path after
    // mapping is shared, not only the stored text.
    QCOMPARE(all.value(2)->destination.path.constData(), all.value(1)->destination.path.constData());
}

// A title equal to the name of the record's only file shares that text's buffer. Whatever the
// sharing, title and path must both load with their own values.
void TstDownloadsSqlTable::aTitleThatIsItsFilesNameSharesItsText()
{
    struct Case
    {
        QString title;
        QStringList paths;
        bool shared;
    };
    // The cases that must not share are a title that is only the start of the name, with and
    // without part of the extension, a record with two files, and an empty title. With two files
    // nothing is shared even though the first name matches.
    const QList<Case> cases = {
        {QStringLiteral("movie.mp4"), {QStringLiteral("movie.mp4")}, true},
        {QStringLiteral("Ünïcode – 字.iso"), {QStringLiteral("Ünïcode – 字.iso")}, true},
        {QStringLiteral("movie"), {QStringLiteral("movie.mp4")}, false},
        {QStringLiteral("movie.mp"), {QStringLiteral("movie.mp4")}, false},
        {QStringLiteral("a.iso"), {QStringLiteral("a.iso"), QStringLiteral("b.iso")}, false},
        {QString(), {QStringLiteral("a.iso")}, false},
    };
    TestDatabase t;
    AbstractDownloadsSqlTable table(t.db(), nullptr);
    for (int i = 0; i < cases.size(); ++i) {
        AbstractDownloadPersistentInfo info;
        info.uuid = QUuid::createUuid();
        info.title = cases[i].title;
        for (const QString& path : cases[i].paths) {
            AbstractDownloadFileInfo file;
            file.path = path;
            info.files.append(file);
        }
        QVERIFY(table.save(i + 1, refOf(info)));
    }
    const auto all = table.loadAll();
    for (int i = 0; i < cases.size(); ++i) {
        const AbstractDownloadPersistentInfo& info = *all.value(i + 1);
        QCOMPARE(info.title, cases[i].title);
        QCOMPARE(info.files.first().path, cases[i].paths.first());
        // Compares pointers, not texts: equal texts in two buffers count as not shared.
        QCOMPARE(info.title.constData() == info.files.first().path.constData(), cases[i].shared);
    }
}

// Three rows whose ids span forty million must give a small hash. Reserving room by the range of
// ids instead of the number of rows would fail the capacity check, and a negative id has to load
// like any other.
void TstDownloadsSqlTable::idsFarApartLoadIntoATableOfTheirSize()
{
    TestDatabase t;
    AbstractDownloadsSqlTable table(t.db(), nullptr);
    const QString u = QUuid::createUuid().toString();
    for (qint64 id : {qint64(-5), qint64(3), qint64(40000000)})
        QVERIFY(t.exec(QStringLiteral("INSERT INTO downloads (id, uuid, parentDownloadId, flags) VALUES (:id, :u, -1, 0)"),
                       {{":id", id}, {":u", u.toLatin1()}}));
    bool ok = false;
    const auto all = table.loadAll(&ok);
    QVERIFY(ok);
    QCOMPARE(QSet<qint64>(all.keyBegin(), all.keyEnd()), (QSet<qint64>{-5, 3, 40000000}));
    QVERIFY(all.capacity() < 1000);
}

// When the file is damaged the load returns the rows it got before the fault and reports false, so
// a caller does not mistake the part for the whole.
void TstDownloadsSqlTable::aReadThatStopsPartWayIsReported()
{
    TestDatabase t;
    const QString u = QUuid::createUuid().toString();
    {
        // Constructing the table object creates the downloads table that the raw INSERTs below
        // need.
        AbstractDownloadsSqlTable table(t.db(), nullptr);
        // One transaction around 400 inserts, so that they are not committed one by one.
        QVERIFY(t.exec(QStringLiteral("BEGIN")));
        for (qint64 id = 1; id <= 400; ++id)
            QVERIFY(t.exec(QStringLiteral("INSERT INTO downloads (id, uuid, parentDownloadId, flags, title) "
                                          "VALUES (:id, :u, -1, 0, :title)"),
                           {{":id", id}, {":u", u.toLatin1()}, {":title", QString(300, QLatin1Char('t'))}}));
        QVERIFY(t.exec(QStringLiteral("COMMIT")));
    }
    // The path is taken while the database is open. Closing it before the file is changed makes
    // sure that no connection goes on using pages it read earlier.
    const QString path = t.db()->databaseFilePath();
    t.db()->closeDatabase();
    {
        // The last page holds the last rows: damaged, the read stops there.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 pageSize = 4096;
        // The titles alone take 400 times 300 bytes, 120000 in all, far more than eight pages.
        // Rows are therefore spread over many pages, and damage to the last one leaves the early
        // rows readable.
        QVERIFY(file.size() > 8 * pageSize);
        QVERIFY(file.seek(file.size() - pageSize));
        QVERIFY(file.write(QByteArray(int(pageSize), '\xff')) == pageSize);
    }
    t.reopen();
    TestLogCapture log;
    AbstractDownloadsSqlTable table(t.db(), nullptr);
    // Starts as true, so the false checked below has to come from the load.
    bool ok = true;
    const auto all = table.loadAll(&ok);
    QVERIFY(!ok);
    QVERIFY(!all.isEmpty() && all.size() < 400);
    // Rows are read from the low ids upwards, so row 1 is among those read before the damaged
    // page.
    QVERIFY(all.contains(1));
    QVERIFY(log.text().contains(QStringLiteral("DB TABLE ERROR")));
}

// The records must not depend on how many threads decode them. The same damaged table is loaded
// with 0, 1 and 3 threads and compared both with what was saved and with the first of these loads.
void TstDownloadsSqlTable::recordsMadeOnThreadsAreThoseStored()
{
    TestDatabase t;
    AbstractDownloadsSqlTable table(t.db(), portableMapper());
    // Batches of rows go to the threads: enough rows for many, and a last one part full.
    const qint64 count = 3001;
    // What each id should load as. It is changed below together with the rows, so it stays the
    // expected result.
    QHash<qint64, AbstractDownloadPersistentInfo> stored;
    QVERIFY(table.beginTransaction());
    for (qint64 id = 1; id <= count; ++id) {
        stored.insert(id, variedRecord(id));
        QVERIFY(table.save(id, refOf(stored.value(id))));
    }
    QVERIFY(table.endTransaction(true));
    // Rows the records do not give back as they were: titles that are no
    // UTF-8, a child its parent does not list, a row left out, an orphan.
    QVERIFY(t.exec(QStringLiteral("UPDATE downloads SET title=CAST(x'61ff' AS TEXT) WHERE id % 97 = 0")));
    QVERIFY(t.exec(QStringLiteral("UPDATE downloads SET childrenDownloadsIds='' WHERE id = 1009")));
    // The parent id does not convert to a number, so the row is left out and the load reports
    // failure. 1503 has neither a parent nor a child, so no other record is affected.
    QVERIFY(t.exec(QStringLiteral("UPDATE downloads SET parentDownloadId='x' WHERE id = 1503")));
    // No row 5000 exists, so 2001 is an orphan and is removed.
    QVERIFY(t.exec(QStringLiteral("UPDATE downloads SET parentDownloadId=5000 WHERE id = 2001")));
    for (qint64 id = 97; id <= count; id += 97)
        stored[id].title = QStringLiteral("a\uFFFD");
    stored.remove(1503);
    stored.remove(2001);

    // Tells whether title and file name are one buffer, not merely equal texts.
    const auto titleIsFileName = [](const AbstractDownloadPersistentInfo& info) {
        return info.files.size() == 1 && info.title.constData() == info.files.first().path.constData();
    };
    QHash<qint64, AbstractDownloadsSqlTable::InfoPtr> byOneThread;
    // Zero has to come first, since its result is what the later rounds are compared with.
    for (int threads : {0, 1, 3}) {
        table.setDecodingThreads(threads);
        bool ok = true;
        const auto all = table.loadAll(&ok);
        const QByteArray where = "threads " + QByteArray::number(threads);
        // False in each round, because row 1503 stays unreadable in the file. The orphan 2001 is
        // deleted by the first load, which does not change what the later ones return.
        QVERIFY2(!ok, where);
        QCOMPARE(all.size(), stored.size());
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            QVERIFY2(all.contains(it.key()), where + ", id " + QByteArray::number(it.key()));
            const AbstractDownloadPersistentInfo& loaded = *all.value(it.key());
            const QByteArray row = where + ", id " + QByteArray::number(it.key());
            const QVariantHash expected = toVariantHash(it.value());
            const QVariantHash fields = toVariantHash(loaded);
            for (auto field = expected.cbegin(); field != expected.cend(); ++field)
                QVERIFY2(fields.value(field.key()) == field.value(), row + ": " + field.key().toUtf8());
            // Cookies are compared apart from the hash, as in the first test.
            QVERIFY2(loaded.source.rarelySet->cookies == it.value().source.rarelySet->cookies, row);
            if (threads == 0)
                continue;
            QVERIFY2(loaded == *byOneThread.value(it.key()), row);
            // What one thread shares, the others share too.
            QVERIFY2(titleIsFileName(loaded) == titleIsFileName(*byOneThread.value(it.key())), row);
        }
        // Row 1009 had its list emptied above. Child 1010 still names it as parent, and from that
        // the link is restored.
        QCOMPARE(all.value(1009)->rarelySet->childrenDownloadsIds, (QList<qint64>{1010}));
        if (threads == 0)
            byOneThread = all;
    }
}

void TstDownloadsSqlTable::halvesReadBesideGiveTheTableReadWhole()
{
    // The upper half of the rowids is read on a thread and connection of its
    // own: the records, the repairs, the links and the outcome are those of
    // one read, damaged rows and gaps in the rowids in either half; a
    // write of another process between the halves' reads, of any table,
    // makes them read whole again; a writer of this process waits for them.
    TestDatabase t;
    AbstractDownloadsSqlTable single(t.db(), portableMapper());
    QVERIFY(single.beginTransaction());
    for (qint64 id = 1; id <= 2400; ++id)
        QVERIFY(single.save(id, refOf(variedRecord(id))));
    QVERIFY(single.endTransaction(true));
    QVERIFY(t.exec(QStringLiteral("UPDATE downloads SET title=CAST(x'61ff' AS TEXT) WHERE id % 97 = 0")));
    // The faults come in pairs, one at a low id and one at a high id, so that both halves of the
    // table have a list to mend and, in the next statement, a row that cannot be read.
    QVERIFY(t.exec(QStringLiteral("UPDATE downloads SET childrenDownloadsIds='' WHERE id IN (109, 2009)")));
    QVERIFY(t.exec(QStringLiteral("UPDATE downloads SET parentDownloadId='x' WHERE id IN (503, 1903)")));
    QVERIFY(t.exec(QStringLiteral("UPDATE downloads SET parentDownloadId=5000 WHERE id = 2101")));
    // Takes 401 rows out of the middle, so a split by rowid falls in or near a gap. Record 1099
    // also loses its child 1100 this way.
    QVERIFY(t.exec(QStringLiteral("DELETE FROM downloads WHERE id BETWEEN 1100 AND 1500")));
    bool wholeOk = true;
    const auto whole = single.loadAll(&wholeOk);
    QVERIFY(!wholeOk);
    // 2400 rows less the 401 deleted, the two unreadable and one orphan leave 1996. The check
    // makes sure the measure itself is not nearly empty.
    QVERIFY(whole.size() > 1900);
    // The repairs are written back by the first read: load the damaged file again for each read below.
    QVERIFY(t.exec(QStringLiteral("UPDATE downloads SET title=CAST(x'61ff' AS TEXT) WHERE id % 97 = 0")));

    // A table the load never reads, for writes that come between the halves: a write to another
    // table must be noticed too.
    QVERIFY(t.exec(QStringLiteral("CREATE TABLE beside (x INTEGER)")));
    // A separate manager on the same file. Because the tables under test use this one, a write
    // through t's connection reaches them as one from outside.
    const auto halves = QSharedPointer<MultiThreadedSqlDatabaseManager>::create(t.filePath(), QStringLiteral("halves"));
    // 0: nothing written, 1: written by another process's connection, 2: by
    // a writer of this process, which waits for both halves, 3: a writer of
    // this process at work from before, never waited for: the table is read whole.
    for (const int writtenBetween : {0, 1, 2, 3}) {
        for (int threads : {0, 3}) {
            AbstractDownloadsSqlTable table(halves, portableMapper());
            // Lowers the number of rows needed for reading in halves, so that this small table
            // qualifies.
            table.setRowsForTwoReads(1);
            table.setDecodingThreads(threads);
            std::unique_ptr<QThread> writer;
            bool written = false;
            if (writtenBetween == 1)
                table.setAfterHalvesRead([&t] { QVERIFY(t.exec(QStringLiteral("INSERT INTO beside VALUES (1)"))); });
            if (writtenBetween == 2) {
                // The writer takes the manager's write lock before its INSERT. The load holds it
                // off until both halves are read, so the log must still speak of two halves and
                // not of a second read.
                writer.reset(QThread::create([&] {
                    const SqlDatabaseWriteLocker lock(halves.data());
                    auto [query, ok] = halves->createQuery(QStringLiteral("INSERT INTO beside VALUES (2)"));
                    written = ok && query.exec();
                }));
                table.setAfterHalvesRead([&] {
                    writer->start();
                    // Gives the writer time to start and reach the lock while the load is still
                    // between its reads. Without the pause the insert might simply come too late
                    // to test anything.
                    QTest::qWait(50);
                });
            }
            // held tells the test that the writer has the lock, and release lets the writer go.
            // The flag released is looked at while the writer may still be running, so it is
            // atomic.
            QSemaphore held;
            QSemaphore release;
            std::atomic<bool> released {false};
            if (writtenBetween == 3) {
                writer.reset(QThread::create([&] {
                    const SqlDatabaseWriteLocker lock(halves.data());
                    held.release();
                    release.tryAcquire(1, 10000);
                    released = true;
                    written = true;
                }));
                writer->start();
                // The load must not begin before the writer really holds the lock, or it could
                // read in halves and miss the case.
                held.acquire();
            }
            TestLogCapture log;
            bool ok = true;
            const auto all = table.loadAll(&ok);
            // The load came back while the writer still held the lock. Had it waited for the lock,
            // the writer's ten seconds would have run out and set the flag.
            QVERIFY(!released);
            // Lets the writer of the last case finish. In the other cases nobody waits on the
            // semaphore.
            release.release();
            const QByteArray where = "written between " + QByteArray::number(writtenBetween) + ", threads "
                + QByteArray::number(threads);
            // Indexed by writtenBetween, so the order of the texts has to follow the cases 0 to 3.
            const char* const told[] = {"rows read in two halves", "reading it whole", "rows read in two halves",
                                        "a write is under way; the table is read whole"};
            QVERIFY2(log.text().contains(told[writtenBetween]), where);
            if (writer) {
                QVERIFY(writer->wait(10000));
                // written is a plain bool, which is enough because it is read only after wait()
                // has seen the thread end.
                QVERIFY2(written, where);
            }
            // Rows 503 and 1903 cannot be read in any round, so the failure has to be reported
            // however the halves were put together.
            QVERIFY2(!ok, where);
            QCOMPARE(all.size(), whole.size());
            for (auto it = whole.cbegin(); it != whole.cend(); ++it) {
                const QByteArray row = where + ", id " + QByteArray::number(it.key());
                QVERIFY2(all.contains(it.key()), row);
                QVERIFY2(*all.value(it.key()) == *it.value(), row);
            }
            QCOMPARE(all.value(109)->rarelySet->childrenDownloadsIds, whole.value(109)->rarelySet->childrenDownloadsIds);
            QCOMPARE(all.value(2009)->rarelySet->childrenDownloadsIds, (QList<qint64>{2010}));
            // Puts the invalid titles back after this load, so the next round starts from the same
            // damage.
            QVERIFY(t.exec(QStringLiteral("UPDATE downloads SET title=CAST(x'61ff' AS TEXT) WHERE id % 97 = 0")));
        }
    }
}

// Long texts and blobs (batches of copied rows far beyond a usual row's
// size, on the reading thread of either half), NULLs, empty texts, negative
// numbers and children lists load as they were stored, read whole and in
// halves, on this thread and on others.
void TstDownloadsSqlTable::oddValuesLoadAsStoredWholeAndInHalves()
{
    TestDatabase t;
    QHash<qint64, AbstractDownloadPersistentInfo> stored;
    {
        AbstractDownloadsSqlTable writer(t.db(), portableMapper());
        QVERIFY(writer.beginTransaction());
        for (qint64 id = 1; id <= 700; ++id) {
            AbstractDownloadPersistentInfo info = variedRecord(id);
            // Gives 28 of the 700 rows a title of some 36000 characters and 90000 bytes of post
            // data. These ids never meet the next condition, as id % 5 is 3 for them, so the long
            // values are not cleared again.
            if (id % 25 == 3) {
                QString title;
                for (int i = 0; i < 12000; ++i)
                    title += QStringLiteral("ü%1 ").arg(i % 10);
                info.title = title + QString::number(id);
                QByteArray post(90000, '\0');
                for (int i = 0; i < post.size(); i += 7)
                    post[i] = char(i * 31 + id);
                info.source.rarelySet.edit().postData = post;
            }
            // Rows with a null title, an empty referrer and negative numbers. The negative values
            // check that signs survive the copying of rows between threads.
            if (id % 5 == 1) {
                info.title = QString();
                info.source.referer = QStringLiteral("");
                info.priority = -7;
                info.tbu2c = -1234567890123LL;
                info.createdBy = -2;
            }
            stored.insert(id, info);
            QVERIFY(writer.save(id, refOf(info)));
        }
        QVERIFY(writer.endTransaction(true));
    }
    // NULLs where a file of another version leaves them.
    QVERIFY(t.exec(QStringLiteral("UPDATE downloads SET referrer=NULL, userAgent=NULL, files=NULL, desc=NULL "
                                  "WHERE id % 11 = 4")));
    // Brings the expected records in line with the UPDATE above: NULL columns load as null texts,
    // no files and a default description. The condition has to stay the same as in the SQL.
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (it.key() % 11 != 4)
            continue;
        AbstractDownloadPersistentInfo& info = it.value();
        info.source.referer = QString();
        info.rarelySet.edit().userAgent = QString();
        info.files.clear();
        info.desc = AbstractDownloadPersistentInfo().desc;
    }
    const auto halves = QSharedPointer<MultiThreadedSqlDatabaseManager>::create(t.filePath(), QStringLiteral("odd"));
    QHash<qint64, AbstractDownloadsSqlTable::InfoPtr> byOneThread;
    for (const bool inHalves : {false, true}) {
        for (const int threads : {0, 3}) {
            // Both branches are converted to the base class pointer, because a conditional
            // expression needs one common type for the two kinds of manager.
            AbstractDownloadsSqlTable table(inHalves ? QSharedPointer<AbstractSqlDatabaseManager>(halves)
                                                     : QSharedPointer<AbstractSqlDatabaseManager>(t.db()),
                                            portableMapper());
            // Set for both managers, yet only the multithreaded one reads in halves. The log check
            // below confirms which way was taken, so that the "whole" rounds really are whole.
            table.setRowsForTwoReads(1);
            table.setDecodingThreads(threads);
            TestLogCapture log;
            bool ok = false;
            const auto all = table.loadAll(&ok);
            const QByteArray where = QByteArray(inHalves ? "halves" : "whole") + ", threads "
                + QByteArray::number(threads);
            // Unlike the tests with damaged rows, odd values and NULLs are no fault, and the load
            // has to report success.
            QVERIFY2(ok, where);
            QCOMPARE(log.text().contains("rows read in two halves"), inHalves);
            QCOMPARE(all.size(), stored.size());
            for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
                const QByteArray row = where + ", id " + QByteArray::number(it.key());
                QVERIFY2(all.contains(it.key()), row);
                const AbstractDownloadPersistentInfo& loaded = *all.value(it.key());
                const QVariantHash expected = toVariantHash(it.value());
                const QVariantHash fields = toVariantHash(loaded);
                for (auto field = expected.cbegin(); field != expected.cend(); ++field)
                    QVERIFY2(fields.value(field.key()) == field.value(), row + ": " + field.key().toUtf8());
                QVERIFY2(loaded.source.rarelySet->postData == it.value().source.rarelySet->postData, row);
                // The first round, read whole with 0 threads, has nothing to compare with yet and
                // becomes the measure for the other three.
                if (!byOneThread.isEmpty())
                    QVERIFY2(loaded == *byOneThread.value(it.key()), row);
            }
            if (byOneThread.isEmpty())
                byOneThread = all;
        }
    }
}

// A rarely set part that differs from its empty form in one field alone is
// kept whole, and a text stored empty loads empty, not null.
void TstDownloadsSqlTable::partsSetInOneFieldAloneLoadAsStored()
{
    using Info = AbstractDownloadPersistentInfo;
    // Each case changes one field of an otherwise plain record. A load or save that took such a
    // part for empty, because it looked at other fields only, would lose that field.
    const QList<QPair<const char*, std::function<void(Info&)>>> cases = {
        {"an error with a code alone", [](Info& i) { i.lastError = AbstractError(5, "", ""); }},
        {"a description with an empty age", [](Info& i) { i.desc.edit().ageHr = QStringLiteral(""); }},
        {"a description with files' types alone", [](Info& i) { i.desc.edit().filesTypes = {VideoFile}; }},
        {"media details with an empty language", [](Info& i) { i.files[0].details.edit().language = QStringLiteral(""); }},
        {"media details with a width alone", [](Info& i) { i.files[0].details.edit().width = 640; }},
        {"a user agent alone", [](Info& i) { i.rarelySet.edit().userAgent = QStringLiteral("UA/2"); }},
        {"an empty preferred title alone", [](Info& i) { i.rarelySet.edit().preferredFileTitle = QStringLiteral(""); }},
        {"a preferred extension alone", [](Info& i) { i.rarelySet.edit().preferredFileExt = QStringLiteral("mkv"); }},
        {"a guid's type alone", [](Info& i) { i.rarelySet.edit().guid.type = 3; }},
        {"an originator alone", [](Info& i) { i.rarelySet.edit().originatorsNamesChain = {QStringLiteral("web")}; }},
        {"a source's cookie alone", [](Info& i) { i.source.rarelySet.edit().cookies = {QNetworkCookie("c", "1")}; }},
        {"a source's post data alone", [](Info& i) { i.source.rarelySet.edit().postData = "a=1"; }},
        {"a source's custom data alone", [](Info& i) { i.source.rarelySet.edit().customData = {{"k", 1}}; }},
    };
    // Lists which texts are null, since QString's == does not tell null from empty. Null flags are
    // compared separately for that reason.
    auto nullTexts = [](const Info& i) {
        const AbstractFileDetails& d = i.files.value(0).details;
        const AbstractDownloadRarelySetInfo& r = i.rarelySet;
        return QList<bool>{i.desc->title.isNull(), i.desc->mediaDurationHr.isNull(), i.desc->ageHr.isNull(),
                           d.contentType.isNull(), d.format.isNull(), d.language.isNull(), r.userAgent.isNull(),
                           r.preferredFileTitle.isNull(), r.preferredFileExt.isNull(), r.guid.guid.isNull()};
    };
    TestDatabase t;
    QList<Info> saved;
    {
        AbstractDownloadsSqlTable table(t.db(), portableMapper());
        for (const auto& c : cases) {
            Info i;
            i.uuid = QUuid::createUuid();
            i.creationTime = QDateTime::fromSecsSinceEpoch(1);
            AbstractDownloadFileInfo f;
            f.path = QStringLiteral("a.bin");
            // The cases about media details write to files[0], so the record has to have a file
            // before the case's function runs.
            i.files = {f};
            c.second(i);
            saved.append(i);
            // The record is appended first, so the size is its row id: case 0 is stored as row 1,
            // which is why the lookup below uses n + 1.
            QVERIFY(table.save(saved.size(), refOf(i)));
        }
    }
    const auto all = AbstractDownloadsSqlTable(t.db(), portableMapper()).loadAll();
    QCOMPARE(all.size(), cases.size());
    for (qsizetype n = 0; n < cases.size(); ++n) {
        const Info& got = *all.value(n + 1);
        QVERIFY2(got == saved[n], cases[n].first);
        QVERIFY2(toVariantHash(got) == toVariantHash(saved[n]), cases[n].first);
        QVERIFY2(nullTexts(got) == nullTexts(saved[n]), cases[n].first);
    }
}


// A record handed over with its password still in a URL (an import, an importer of old
// data) is stored as the web module keeps it.
void TstDownloadsSqlTable::aLinksPasswordNeverReachesTheFile()
{
    TestDatabase t;
    AbstractDownloadsSqlTable table(t.db(), nullptr);
    AbstractDownloadPersistentInfo info = fullRecord();
    info.source.url = QUrl("ftp://user:" + LinkSecret + "@host/file");
    QVERIFY(table.save(7, refOf(info)));
    // Looks at the bytes on disk, because a query would show only the current row and not what an
    // earlier write may have left.
    QVERIFY2(!databaseFileBytes(t).contains(LinkSecret), "the clear password is in the file");
    const auto loaded = table.loadAll().value(7);
    QVERIFY(loaded);
    // The user name stays in the URL and only the password is taken out. QUrl::toString includes a
    // password by default, so its absence here is real.
    QCOMPARE(loaded->source.url.toString(), QStringLiteral("ftp://user@host/file"));
    // The password is not lost: it can still be had from the loaded source.
    QCOMPARE(AbstractDownloadLinkPassword::password(loaded->source), QString::fromLatin1(LinkSecret));
    // The rest of the row is the record's.
    QCOMPARE(loaded->source.rarelySet->customData.value(QStringLiteral("n")), QVariant(5));
    QCOMPARE(loaded->files, info.files);
}

// Rows written in the clear before: moved in one transaction, with the freed cells zeroed;
// a failed transaction leaves every row as it was.
void TstDownloadsSqlTable::oldRowsPasswordsMoveOutInOneTransaction()
{
    TestDatabase t;
    AbstractDownloadsSqlTable table(t.db(), nullptr);
    const QByteArray u = QUuid::createUuid().toString().toLatin1();
    // The first row already has custom data. The move has to add to it and keep the headers, which
    // is checked at the end.
    const QByteArray headers = SqlStreamBlobValues::fromHash({{QStringLiteral("headers"), QVariantHash{{"X-A", "1"}}}});
    // Two URLs with a password and one without, so exactly two rows need changing.
    const QStringList urls = {QStringLiteral("ftp://user:") + LinkSecret + QStringLiteral("@host/a"),
                              QStringLiteral("http://web:") + LinkSecret + QStringLiteral("@host/b"),
                              QStringLiteral("https://host/c")};
    for (int i = 0; i < urls.size(); ++i)
        QVERIFY(t.exec(QStringLiteral("INSERT INTO downloads (id, uuid, parentDownloadId, flags, url, customData) "
                                      "VALUES (:id, :u, -1, 0, :url, :data)"),
                       {{":id", i + 1}, {":u", u}, {":url", urls[i]}, {":data", i == 0 ? headers : QByteArray()}}));
    // Confirms that the clear text really is on disk beforehand. Without this the later check for
    // its absence would prove nothing.
    QVERIFY(databaseFileBytes(t).contains(LinkSecret));

    // Refused at the second row: the first stays as it was too.
    QVERIFY(t.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON downloads WHEN old.id = 2 "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    // -1 means the move failed. The trigger stops the update of row 2, and the loop below shows
    // that the change to row 1 was rolled back with it.
    QCOMPARE(AbstractDownloadsSqlLinkPasswords::moveOutOfUrls(t.db()->database()), -1);
    for (int i = 0; i < urls.size(); ++i)
        QCOMPARE(t.scalar(QStringLiteral("SELECT url FROM downloads WHERE id = %1").arg(i + 1)).toString(), urls[i]);
    QVERIFY(t.exec(QStringLiteral("DROP TRIGGER refuse")));

    // Returns the number of rows changed, 2 here, as the third URL has no password and is left
    // alone.
    QCOMPARE(AbstractDownloadsSqlLinkPasswords::moveOutOfUrls(t.db()->database()), 2);
    QVERIFY2(!databaseFileBytes(t).contains(LinkSecret), "the clear password is left in the file");
    const auto all = table.loadAll();
    QCOMPARE(all.value(1)->source.url.toString(), QStringLiteral("ftp://user@host/a"));
    QCOMPARE(all.value(2)->source.url.toString(), QStringLiteral("http://web@host/b"));
    QCOMPARE(all.value(3)->source.url.toString(), urls[2]);
    for (qint64 id : {1, 2})
        QCOMPARE(AbstractDownloadLinkPassword::password(all.value(id)->source), QString::fromLatin1(LinkSecret));
    QCOMPARE(all.value(1)->source.rarelySet->customData.value(QStringLiteral("headers")).toHash().value("X-A"), "1");
    // Running it again finds nothing to do and returns 0, so the move can be repeated without harm
    // to the rows.
    QCOMPARE(AbstractDownloadsSqlLinkPasswords::moveOutOfUrls(t.db()->database()), 0);

    // A copy that is not there is not made.
    const QString missing = t.filePath() + QStringLiteral(".older");
    // A missing file gives 0, not the -1 of a failure. SQLite normally creates a file it is asked
    // to open, so the next check makes sure that did not happen.
    QCOMPARE(AbstractDownloadsSqlLinkPasswords::moveOutOfUrlsInFile(missing), 0);
    QVERIFY(!QFile::exists(missing));
}

// Runs the slots with a QCoreApplication, without a display. The moc output is included after it
// because the test class is defined in this .cpp.
QTEST_GUILESS_MAIN(TstDownloadsSqlTable)
#include "tst_downloadssqltable.moc"
