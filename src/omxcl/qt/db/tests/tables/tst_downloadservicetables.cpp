/*
 * Checks the small tables that keep a download service's side data in SQLite: module states, move
 * tasks, dates of missing files, flags, locks, schedules, previews and converted files. A test
 * builds a TestDatabase on a new file, gives its connection to the table objects, writes through
 * them or through raw SQL, and compares what the tables read back. Raw SQL is used for rows with
 * columns left NULL and for looking at the stored form of a value. The last test compares records
 * in memory only and opens no database.
 */
#include <QtTest>
#include "../dbtesthelpers.h"
#include "qt/db/downloads/abstractdownloadsmodulesstatessqltable.h"
#include "qt/db/downloads/abstractdownloadsmovefilessqltable.h"
#include "qt/db/downloads/abstractdownloadspreviewsinfossqltable.h"
#include "qt/db/downloads/abstractdownloadsschedulerecordssqltable.h"
#include "qt/db/downloads/abstractdownloadssqltable2.h"
#include "qt/db/downloads/abstractdownloadswithmissingfilesstatssqltable.h"
#include "qt/db/downloads/downloadslockssqltable.h"
#include "qt/db/downloads/downloadsmiscflagssqltable.h"
#include "qt/db/preview/abstractitemspreviewssqltable.h"
#include "qt/db/sqlbusytimeoutscope.h"
#include "qt/misc/portablepathsmapper.h"
#include "testdatabase.h"

using Info3 = AbstractDownloadPersistentInfo3;

// Qt Test runs the private slots in the order they are declared. There is no init or cleanup slot,
// so whatever a test needs it builds from local objects, and no test may count on rows of another.
class TstDownloadServiceTables : public QObject
{
    Q_OBJECT
private slots:
    void moduleStatesSkipRowsWithoutUid();
    void moveTasksKeepTheGreatestBatch();
    void missingFilesSinceInWholeSeconds();
    void rowListsReplaceAndMeetABusyFile();
    void miscFlagsRemovedInOneTransaction();
    void locksSchedulesAndPreviewsInfosRoundTrip();
    void previewImagesByIdAndEmptyPreview();
    void convertedFilesWriteOnlyTheSelectedPart();
    void convertedFilesPortableFoldersAndRelativeNames();
    void convertedFilesRecordUpdateByMask();
};

// A row with an empty moduleUid is left out and makes the load report invalid, yet the remaining
// rows are still returned. Three rows are in the table at the end, and two come back.
void TstDownloadServiceTables::moduleStatesSkipRowsWithoutUid()
{
    TestDatabase t;
    AbstractDownloadsModulesStatesSqlTable table(t.db());
    QVERIFY(!table.failed);
    bool valid = false;
    QVERIFY(table.readAll(&valid).isEmpty());
    QVERIFY(valid);
    QVERIFY(table.save(QStringLiteral("downloadslocal"), QByteArray("one")));
    // Saving a uid again replaces its row, so "two" is the state expected below and not a second
    // entry.
    QVERIFY(table.save(QStringLiteral("downloadslocal"), QByteArray("two")));
    QVERIFY(t.exec(QStringLiteral("INSERT INTO downloadsModules (moduleUid, state) VALUES ('', x'01')")));
    // The state column is left out and so is NULL. Such a row is kept with an empty state, unlike
    // the one with the empty uid.
    QVERIFY(t.exec(QStringLiteral("INSERT INTO downloadsModules (moduleUid) VALUES ('downloadshls')")));
    const auto all = table.readAll(&valid);
    QVERIFY(!valid);
    QCOMPARE(all.size(), 2);
    QCOMPARE(all.value(QStringLiteral("downloadslocal")), QByteArray("two"));
    QVERIFY(all.contains(QStringLiteral("downloadshls")));
    QVERIFY(all.value(QStringLiteral("downloadshls")).isEmpty());
}

// The load also gives the greatest batch id found, here 7 out of 7, 4 and 2, so that it comes from
// the same pass over the rows.
void TstDownloadServiceTables::moveTasksKeepTheGreatestBatch()
{
    TestDatabase t;
    AbstractDownloadsMoveFilesSqlTable table(t.db());
    qint64 greatest = 0;
    QVERIFY(table.readAll(&greatest).isEmpty());
    // The variable starts at 0, so -1 shows that the load sets it for an empty table too.
    QCOMPARE(greatest, -1);
    QVERIFY(table.save(1, {10, 20, 7, 0x3}));
    QVERIFY(table.save(2, {-1, 21, 3, 0}));
    QVERIFY(table.save(2, {11, 22, 4, 1})); // replaces, and still reports a write
    QVERIFY(t.exec(QStringLiteral("INSERT INTO moveDownloadsFilesTasks (downloadId, taskId, batchId) VALUES (3, 5, 2)")));
    const auto all = table.readAll(&greatest);
    QCOMPARE(greatest, 7);
    QCOMPARE(all.size(), 3);
    QCOMPARE(all.value(1), (AbstractDownloadsMoveFilesSqlTable::Record{10, 20, 7, 0x3}));
    QCOMPARE(all.value(2), (AbstractDownloadsMoveFilesSqlTable::Record{11, 22, 4, 1}));
    QCOMPARE(all.value(3).lockId, 0); // NULL reads as 0
    QVERIFY(table.remove(2));
    // Removing an id without a row counts as success; the row count below drops from 3 to 2 for id
    // 2 alone.
    QVERIFY(table.remove(99));
    QCOMPARE(t.rowCount(QStringLiteral("moveDownloadsFilesTasks")), 2);
}

// The date is stored as whole seconds since the epoch and the fraction is cut, not rounded:
// 00:00:00.600 becomes 1704067200 and reads back as 00:00:00.
void TstDownloadServiceTables::missingFilesSinceInWholeSeconds()
{
    TestDatabase t;
    AbstractDownloadsWithMissingFilesStatsSqlTable table(t.db());
    const QDateTime since(QDate(2024, 1, 1), QTime(0, 0, 0, 600), Qt::UTC);
    QVERIFY(table.save(5, since));
    QCOMPARE(t.scalar(QStringLiteral("SELECT missingFilesSince FROM downloadsWithMissingFilesStats")).toLongLong(),
             1704067200LL);
    const auto all = table.readAll();
    QCOMPARE(all.size(), 1);
    QCOMPARE(all.at(0).first, 5);
    QCOMPARE(all.at(0).second, QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC));
    // In UTC: a start compares a stored date of every download whose files are gone.
    QCOMPARE(all.at(0).second.timeSpec(), Qt::UTC);
    QVERIFY(table.remove(5));
    QVERIFY(table.readAll().isEmpty());
}

// The lists a first start saves: one statement for every row, an existing row
// replaced, the values whole to the ends of their range, one change notice; a
// file another connection holds fails as busy, with nothing written.
void TstDownloadServiceTables::rowListsReplaceAndMeetABusyFile()
{
    TestDatabase t;
    AbstractDownloadsPreviewsInfosSqlTable previews(t.db());
    AbstractDownloadsWithMissingFilesStatsSqlTable missing(t.db());
    // Id 1 gets a row first, so the list saved later has to replace {9, 9, 0} with {5, 6, 1} as
    // well as add two new rows.
    QVERIFY(previews.save(1, {9, 9, 0}));
    const AbstractDownloadPreviewsInfo widest{std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(),
                                              std::numeric_limits<int>::min()};
    const QList<std::pair<qint64, AbstractDownloadPreviewsInfo>> rows{
        {1, {5, 6, 1}}, {2, {-1, -1, 0}}, {-3, widest}};
    const QDateTime since(QDate(2024, 1, 1), QTime(0, 0, 0, 600), Qt::UTC);
    // The spy is made after the single save above, so it counts the two list saves alone: three
    // rows and then two rows give one notice each time.
    QSignalSpy changed(t.db().data(), &AbstractSqlDatabaseManager::databaseChanged);
    QVERIFY(previews.save(rows));
    QVERIFY(missing.save({{5, since.addDays(-2)}, {4, since}}));
    QCOMPARE(changed.count(), 2);
    const auto read = previews.readAll();
    QCOMPARE(read.size(), 3);
    for (const auto& [id, info] : rows) {
        QCOMPARE(read.value(id), info);
        // The flags are compared on their own too, so the check does not depend on which fields
        // the record's operator== covers.
        QCOMPARE(read.value(id).flags, info.flags);
    }
    // In id order whatever order they were written in.
    QCOMPARE(missing.readAll(), (QList<std::pair<qint64, QDateTime>>{{4, since.addMSecs(-600)},
                                                                      {5, since.addMSecs(-600).addDays(-2)}}));

    // A second connection to the same file takes an exclusive lock, which keeps the tables' own
    // connection from writing until the ROLLBACK.
    QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
    other.setDatabaseName(t.filePath());
    QVERIFY(other.open());
    QVERIFY(QSqlQuery(other).exec(QStringLiteral("BEGIN EXCLUSIVE")));
    {
        SqlBusyTimeoutScope shortWait(t.db().data());
        QVERIFY(!previews.save({{7, {1, 2, 0}}}));
        QVERIFY(SqlBusyTimeoutScope::isBusy(previews.lastError()));
        QVERIFY(!missing.save({{7, since}}));
        QVERIFY(SqlBusyTimeoutScope::isBusy(missing.lastError()));
    }
    QVERIFY(QSqlQuery(other).exec(QStringLiteral("ROLLBACK")));
    other.close();
    // The handle has to let go of the connection before removeDatabase, because Qt warns about a
    // connection that is still in use when it is removed.
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    // Still two: the refused saves sent no notice, and the row counts below show that they left no
    // rows.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(previews.readAll().size(), 3);
    QCOMPARE(missing.readAll().size(), 2);
    QVERIFY(previews.save({{7, {1, 2, 0}}}));
    QCOMPARE(previews.readAll().value(7), (AbstractDownloadPreviewsInfo{1, 2, 0}));
    // NULL and text read as QSqlQuery's values convert them: 0.
    t.exec(QStringLiteral("INSERT INTO downloadsPreviews (id, smallPreviewId, largePreviewId, flags) "
                          "VALUES (8, NULL, 'x', NULL)"));
    const auto withNulls = previews.readAll();
    // Three rows from the list, row 7 saved after the lock was gone, and row 8 from raw SQL.
    QCOMPARE(withNulls.size(), 5);
    QCOMPARE(withNulls.value(8), (AbstractDownloadPreviewsInfo{0, 0, 0}));
    QCOMPARE(withNulls.value(8).flags, 0);
    QCOMPARE(withNulls.value(-3).flags, widest.flags);
}

// Removes a list of ids as one transaction while still sending a change notice for each id.
void TstDownloadServiceTables::miscFlagsRemovedInOneTransaction()
{
    TestDatabase t;
    DownloadsMiscFlagsSqlTable table(t.db());
    QVERIFY(table.save(1, 0x1));
    // With -1 all 64 bits are set, and row 3 holds the greatest signed value, so flags that lost
    // their upper half or their sign would show here.
    QVERIFY(table.save(2, -1));
    QVERIFY(table.save(3, 0x7fffffffffffffffLL));
    QCOMPARE(table.readAll().value(2), -1);
    QSignalSpy changed(t.db().data(), &AbstractSqlDatabaseManager::databaseChanged);
    QVERIFY(table.remove({1, 2, 42}));
    // Three ids give three notices, id 42 included although it has no row.
    QCOMPARE(changed.count(), 3);
    QVERIFY(table.remove({}));
    QCOMPARE(table.readAll(), (QHash<qint64, qint64>{{3, 0x7fffffffffffffffLL}}));
    // Nothing is left open: another writer can begin right away.
    QVERIFY(t.db()->database().transaction());
    QVERIFY(t.db()->database().commit());
}

void TstDownloadServiceTables::locksSchedulesAndPreviewsInfosRoundTrip()
{
    TestDatabase t;
    DownloadsLocksSqlTable locks(t.db());
    AbstractDownloadsScheduleRecordsSqlTable schedules(t.db());
    AbstractDownloadsPreviewsInfosSqlTable previews(t.db());
    QVERIFY(!locks.failed && !schedules.failed && !previews.failed);
    QVERIFY(locks.loadAll().isEmpty());
    QVERIFY(schedules.readAll().isEmpty());
    QVERIFY(previews.readAll().isEmpty());

    QVERIFY(locks.save({1, 10, QStringLiteral("moving files")}));
    // Lock id 1 is saved twice with another download, and the second save wins: {1, 11,
    // "renaming"} is what loads.
    QVERIFY(locks.save({1, 11, QStringLiteral("renaming")}));
    QVERIFY(locks.save({2, 12, QString()}));
    // The start, 1320, is greater than the end, 360. The table has to keep such a pair as it is
    // and neither swap nor refuse it.
    const DownloadScheduleRecord pastMidnight{0x7f, 22 * 60, 6 * 60};
    QVERIFY(schedules.save(10, pastMidnight));
    QVERIFY(schedules.save(11, {0x1, 60, 120}));
    QVERIFY(previews.save(10, {5, 6, 1}));
    QVERIFY(previews.save(11, {7, 7, 0}));
    // These three rows leave columns out, which are then NULL: a text loads as an empty one and a
    // number as 0.
    QVERIFY(t.exec(QStringLiteral("INSERT INTO downloadsLocks (lockId, downloadId) VALUES (3, 13)")));
    QVERIFY(t.exec(QStringLiteral("INSERT INTO downloadsScheduleRecords (downloadId, days) VALUES (12, 4)")));
    QVERIFY(t.exec(QStringLiteral("INSERT INTO downloadsPreviews (id, smallPreviewId) VALUES (12, 8)")));

    QList<DownloadLockRecord> readLocks = locks.loadAll();
    // Sorted here so that the comparison does not depend on the order in which loadAll returns the
    // locks.
    std::sort(readLocks.begin(), readLocks.end(), [](auto& a, auto& b) { return a.lockId < b.lockId; });
    QCOMPARE(readLocks, (QList<DownloadLockRecord>{{1, 11, QStringLiteral("renaming")}, {2, 12, QString()},
                                                   {3, 13, QString()}}));
    const auto s = schedules.readAll();
    QCOMPARE(s.value(10), pastMidnight);
    QCOMPARE(s.value(12), (DownloadScheduleRecord{4, 0, 0}));
    const auto p = previews.readAll();
    QCOMPARE(p.value(10).flags, 1);
    QCOMPARE(p.value(10), (AbstractDownloadPreviewsInfo{5, 6, 1}));
    QCOMPARE(p.value(12).largePreviewId, 0);

    QVERIFY(locks.remove(1) && locks.remove(99));
    QVERIFY(schedules.remove(10) && schedules.remove(99));
    QVERIFY(previews.remove(10) && previews.remove(99));
    // Each table held three rows and lost one; the removal of 99 succeeded without touching any.
    QCOMPARE(locks.loadAll().size(), 2);
    QCOMPARE(schedules.readAll().size(), 2);
    QCOMPARE(previews.readAll().size(), 2);
}

void TstDownloadServiceTables::previewImagesByIdAndEmptyPreview()
{
    TestDatabase t;
    AbstractItemsPreviewsSqlTable table(t.db());
    QVERIFY(table.ids().isEmpty());
    // The length 9 is given because the data has a NUL after its fourth byte, where a plain C
    // string would end. The whole blob has to come back.
    const AbstractItemPreview png{QByteArray("\x89PNG\0data", 9), QStringLiteral("image/png"), QSize(16, 9)};
    QVERIFY(table.save(5, png));
    QVERIFY(table.save(9, {QByteArray("jpg"), QStringLiteral("image/jpeg"), QSize()}));
    QVERIFY(table.save(9, {QByteArray("jpg2"), QStringLiteral("image/jpeg"), QSize()}));
    QList<qint64> ids = table.ids();
    std::sort(ids.begin(), ids.end());
    QCOMPARE(ids, (QList<qint64>{5, 9}));
    QCOMPARE(table.preview(5), png);
    const AbstractItemPreview second = table.preview(9);
    QCOMPARE(second.data, QByteArray("jpg2"));
    // A default QSize is -1 by -1 and is stored like that, so it is still invalid when read.
    QCOMPARE(t.scalar(QStringLiteral("SELECT width FROM previews WHERE id=9")).toInt(), -1);
    QVERIFY(!second.size.isValid());

    // An id without a row gives an empty preview with null data and an invalid size, which callers
    // can test for.
    const AbstractItemPreview none = table.preview(7);
    QVERIFY(none.data.isNull());
    QVERIFY(none.mimeType.isEmpty());
    QCOMPARE(none.size, QSize(-1, -1));
    QVERIFY(table.remove(5) && table.remove(5));
    QCOMPARE(table.ids(), QList<qint64>{9});
}

// The mask chooses which of the two columns a save writes, and the other column keeps what it had.
void TstDownloadServiceTables::convertedFilesWriteOnlyTheSelectedPart()
{
    TestDatabase t;
    AbstractDownloadsSqlTable2 table(t.db(), nullptr);
    Info3 info;
    info.mp3 = {QStringLiteral("/music"), {{QStringLiteral("/music/a.mp3"), 100}, {QStringLiteral("/music/b.mp3"), 7}}};
    info.mp4 = {QStringLiteral("/video"), {{QStringLiteral("/video/a.mp4"), 300}}};

    // 0x4 selects neither part, so the save returns false and does not even create the row.
    QVERIFY(!table.save(1, info, 0x4));
    QCOMPARE(t.rowCount(QStringLiteral("downloads2")), 0);
    QVERIFY(table.save(1, info, Info3::Mp3Part));
    QVERIFY(t.scalar(QStringLiteral("SELECT mp4 FROM downloads2 WHERE id=1")).isNull());
    Info3 read = table.read(1);
    QCOMPARE(read.mp3, info.mp3);
    QVERIFY(read.mp4.isEmpty());
    // This second save fills mp4 in the existing row. The whole record reads back only if mp3 from
    // the first save was left alone.
    QVERIFY(table.save(1, info, Info3::Mp4Part));
    QCOMPARE(table.read(1), info);

    // An empty part is the blob of an invalid value and reads back empty.
    QVERIFY(table.save(2, Info3()));
    QVERIFY(!t.scalar(QStringLiteral("SELECT mp3 FROM downloads2 WHERE id=2")).toByteArray().isEmpty());
    QVERIFY(table.read(2).isEmpty());
    // A missing row and a row with empty parts read the same.
    QVERIFY(table.read(3).isEmpty());

    QVERIFY(table.remove({1, 2, 3}));
    QCOMPARE(t.rowCount(QStringLiteral("downloads2")), 0);
}

// With a mapper, absolute paths under the mapped folder are stored with its macro in front, and
// relative names are stored unchanged.
void TstDownloadServiceTables::convertedFilesPortableFoldersAndRelativeNames()
{
    TestDatabase t;
    auto mapper = QSharedPointer<const PortablePathsMapper>::create(
        true, QList<PortablePathsMapper::Mapping>{{QStringLiteral("/media/usb/Vlt"), QStringLiteral("appdir")}});
    AbstractDownloadsSqlTable2 table(t.db(), mapper);
    Info3 info;
    info.mp3 = {QStringLiteral("/media/usb/Vlt/music"),
                {{QStringLiteral("./a.mp3"), 1}, {QStringLiteral("/media/usb/Vlt/music/b.mp3"), 2}}};
    QVERIFY(table.save(1, info));
    QCOMPARE(table.read(1), info);

    // A table without a mapper on the same rows shows the stored text: /media/usb/Vlt/music is
    // kept as appdir/music.
    AbstractDownloadsSqlTable2 raw(t.db(), nullptr);
    const Info3 stored = raw.read(1);
    QCOMPARE(stored.mp3.dir, QStringLiteral("appdir/music"));
    QCOMPARE(stored.mp3.files.at(0).path, QStringLiteral("./a.mp3"));
    QCOMPARE(stored.mp3.files.at(1).path, QStringLiteral("appdir/music/b.mp3"));
}

// updateFields copies the parts named by the mask and returns true only if something changed by
// it.
void TstDownloadServiceTables::convertedFilesRecordUpdateByMask()
{
    Info3 a;
    Info3 b;
    b.mp3 = {QStringLiteral("/m"), {{QStringLiteral("x"), 1}}};
    b.mp4 = {QStringLiteral("/v"), {}};
    QVERIFY(!a.updateFields(b, 0x4));
    QVERIFY(a.updateFields(b, Info3::Mp4Part));
    QVERIFY(a.mp3.isEmpty());
    QCOMPARE(a.mp4, b.mp4);
    // The same call again returns false, because the mp4 parts are equal by now.
    QVERIFY(!a.updateFields(b, Info3::Mp4Part));
    b.mp3.files[0].size = 2;
    QVERIFY(a.updateFields(b, Info3::AllFields));
    QCOMPARE(a, b);
}

// The guiless main makes a QCoreApplication and needs no display. The moc file is included below
// because a Q_OBJECT class defined in a .cpp has its generated code compiled along with it.
QTEST_GUILESS_MAIN(TstDownloadServiceTables)
#include "tst_downloadservicetables.moc"
