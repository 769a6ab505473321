/*
 * Writes rows through the download tag and retry tables, or by plain SQL, and compares them with
 * what readAll() returns and, where the stored form matters, with the raw cell or row count. Each
 * test has its own TestDatabase. The cases centre on where stored and returned data differ: id
 * lists are sorted on reading, folders pass through a path mapper, times lose their milliseconds,
 * and some error rows are stored but not returned.
 */
#include <QtTest>
#include "qt/db/downloads/abstractdownloadsautoretriessqltable.h"
#include "qt/db/downloads/abstractdownloadstagsdetailssqltable.h"
#include "qt/db/downloads/abstractdownloadstagssqltable.h"
#include "qt/db/downloads/downloadserrorsallowedtoautoretrysqltable.h"
#include "qt/db/downloads/qttagssqltable.h"
#include "qt/misc/portablepathsmapper.h"
#include "testdatabase.h"

using AllowedError = DownloadErrorAllowedToAutoRetry;

class TstTagsAndRetriesTables : public QObject
{
    Q_OBJECT
private slots:
    void tagsNumberFromTheGreatestId();
    void downloadsTagsIdsText_data();
    void downloadsTagsIdsText();
    void tagDetailsExtensionsAndPortableFolder();
    void autoRetryStateToTheSecond();
    void allowedErrorsByCategoryAndCode();
};

void TstTagsAndRetriesTables::tagsNumberFromTheGreatestId()
{
    TestDatabase t;
    QtTagsSqlTable table(t.db());
    int greatest = 0;
    bool valid = false;
    // An empty table gives -1 as the greatest id. valid starts as false, so the check below shows
    // that readAll() sets it even when there are no rows.
    QVERIFY(table.readAll(&greatest, &valid).isEmpty());
    QCOMPARE(greatest, -1);
    QVERIFY(valid);
    QVERIFY(table.save(3, {QStringLiteral("Work"), QStringLiteral("#ff0000")}));
    QVERIFY(table.save(12, {QStringLiteral("Music"), QStringLiteral("#00ff00")}));
    // A second save under id 3 replaces the name and colour instead of adding a row, hence the
    // size of 2 below.
    QVERIFY(table.save(3, {QStringLiteral("Job"), QStringLiteral("#0000ff")}));
    auto all = table.readAll(&greatest, &valid);
    // The greatest id is the maximum, not the one saved last: 3 was written after 12.
    QCOMPARE(greatest, 12);
    QCOMPARE(all.size(), 2);
    QCOMPARE(all.value(3), (QtTagInfo{QStringLiteral("Job"), QStringLiteral("#0000ff")}));
    // Removing an id that has no row, here 77, also counts as success.
    QVERIFY(table.remove(12) && table.remove(77));
    all = table.readAll(&greatest);
    // With 12 gone the greatest id falls back to 3, so it follows the rows that remain.
    QCOMPARE(greatest, 3);
    QCOMPARE(all.keys(), QList<int>{3});
}

void TstTagsAndRetriesTables::downloadsTagsIdsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("ids");
    // Lists are searched by halving: whatever the text, ascending without repeats.
    QTest::newRow("out of order") << "3,12,5" << QList<int>{3, 5, 12};
    // An empty piece adds no id, rather than a 0.
    QTest::newRow("empty pieces") << "7,,3" << QList<int>{3, 7};
    QTest::newRow("not a number") << "x,5" << QList<int>{5};
    QTest::newRow("repeats") << "5,5" << QList<int>{5};
    // Zero and negative numbers are dropped, and "9x" is dropped whole instead of being read as 9,
    // which leaves only 4.
    QTest::newRow("not a user tag id") << "0,-3,4,9x" << QList<int>{4};
    QTest::newRow("empty") << "" << QList<int>{};
}

void TstTagsAndRetriesTables::downloadsTagsIdsText()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, ids);
    TestDatabase t;
    AbstractDownloadsTagsSqlTable table(t.db());
    // Plain SQL goes round save(), so text that save() might not produce still reaches readAll().
    QVERIFY(t.exec(QStringLiteral("INSERT INTO downloadsTags (downloadId, tagsIds) VALUES (7, :t)"),
                   {{QStringLiteral(":t"), text}}));
    QCOMPARE(table.readAll().value(7), ids);
    // save() keeps the order it is given, "3,12,5"; putting ids in order is left to reading, as
    // the rows above show.
    QVERIFY(table.save(8, {3, 12, 5}));
    QCOMPARE(t.scalar(QStringLiteral("SELECT tagsIds FROM downloadsTags WHERE downloadId=8")).toString(),
             QStringLiteral("3,12,5"));
    QVERIFY(table.remove(8));
    QCOMPARE(t.rowCount(QStringLiteral("downloadsTags")), 1);
}

void TstTagsAndRetriesTables::tagDetailsExtensionsAndPortableFolder()
{
    TestDatabase t;
    // Pairs the real folder with a portable name, so /home/u/Downloads/Video is stored as
    // sysdownloadloc/Video and turned back on reading.
    auto mapper = QSharedPointer<const PortablePathsMapper>::create(
        true, QList<PortablePathsMapper::Mapping>{{QStringLiteral("/home/u/Downloads"), QStringLiteral("sysdownloadloc")}});
    AbstractDownloadsTagsDetailsSqlTable table(t.db(), mapper);
    // The second extension starts with a blank on purpose: joined by a bare comma the list is
    // stored as "mkv, mp4", and splitting at the comma gives both pieces back unchanged.
    const DownloadsTagDetails video{{QStringLiteral("mkv"), QStringLiteral(" mp4")}, QStringLiteral("/home/u/Downloads/Video")};
    // This folder lies outside the mapped one and must come back as it is, and the empty extension
    // list must come back empty, not as one empty extension.
    const DownloadsTagDetails none{{}, QStringLiteral("/srv/x")};
    QVERIFY(table.save(1, video));
    QVERIFY(table.save(2, none));
    QCOMPARE(t.scalar(QStringLiteral("SELECT defaultDownloadFolder FROM downloadsTagsDetails WHERE tagId=1")).toString(),
             QStringLiteral("sysdownloadloc/Video"));
    QCOMPARE(t.scalar(QStringLiteral("SELECT defaultExtensions FROM downloadsTagsDetails WHERE tagId=1")).toString(),
             QStringLiteral("mkv, mp4"));
    QCOMPARE(t.scalar(QStringLiteral("SELECT defaultExtensions FROM downloadsTagsDetails WHERE tagId=2")).toString(),
             QString());
    auto all = table.readAll();
    QCOMPARE(all.value(1), video); // the blank after the comma stays
    QCOMPARE(all.value(2), none);

    // Without a mapper, folders pass through untouched both ways: the portable text is returned as
    // stored, and a save writes the real path.
    AbstractDownloadsTagsDetailsSqlTable plain(t.db(), nullptr);
    QCOMPARE(plain.readAll().value(1).defaultDownloadFolder, QStringLiteral("sysdownloadloc/Video"));
    QVERIFY(plain.save(3, video));
    QCOMPARE(t.scalar(QStringLiteral("SELECT defaultDownloadFolder FROM downloadsTagsDetails WHERE tagId=3")).toString(),
             video.defaultDownloadFolder);
    QVERIFY(table.remove(1) && table.remove(1));
    QCOMPARE(table.readAll().size(), 2);
}

void TstTagsAndRetriesTables::autoRetryStateToTheSecond()
{
    TestDatabase t;
    // The 750 ms are there to be lost: the time reads back as 12:00:00, cut off and not rounded up
    // to 12:00:01.
    const QDateTime due(QDate(2026, 5, 4), QTime(12, 0, 0, 750));
    {
        // This table object is gone before the next one reads, so the values below must come from
        // the database and not from the object that wrote them.
        AbstractDownloadsAutoRetriesSqlTable table(t.db());
        // The byte count is beyond the 32-bit range, so a narrower column read would change it.
        QVERIFY(table.save(4, {true, 3, due, 123456789012LL}));
        QVERIFY(table.save(5, {false, 0, due, 0}));
    }
    AbstractDownloadsAutoRetriesSqlTable table(t.db());
    const auto all = table.readAll();
    QCOMPARE(all.size(), 2);
    const DownloadAutoRetryState s = all.value(4);
    QVERIFY(s.scheduled);
    QCOMPARE(s.retryCount, 3);
    QCOMPARE(s.retryTime, QDateTime(QDate(2026, 5, 4), QTime(12, 0, 0)));
    QCOMPARE(s.bytesDownloaded, 123456789012LL);
    QVERIFY(!all.value(5).scheduled);
    QVERIFY(table.remove(4) && table.remove(4));
    QCOMPARE(table.readAll().keys(), QList<qint64>{5});
}

void TstTagsAndRetriesTables::allowedErrorsByCategoryAndCode()
{
    TestDatabase t;
    DownloadsErrorsAllowedToAutoRetrySqlTable table(t.db());
    const AllowedError http503{QStringLiteral("HttpError"), 503};
    QVERIFY(table.save(http503));
    // Saving the same pair twice succeeds and keeps one row.
    QVERIFY(table.save(http503));
    QVERIFY(table.save({QStringLiteral("QtNetworkError"), 503}));
    QVERIFY(table.save({QStringLiteral("HttpError"), 502}));
    QVERIFY(table.save({QStringLiteral("httperror"), 502})); // another category: case counts
    // An error without a category, and below one with code 0, are stored but left out by
    // readAll(). That is why 6 rows are counted and only 4 errors are returned.
    QVERIFY(table.save({QString(), 500}));
    QVERIFY(table.save({QStringLiteral("HttpError"), 0}));
    QCOMPARE(t.rowCount(QStringLiteral("downloadsErrorsAllowedToAutoRetry")), 6);
    QCOMPARE(table.readAll(), (QSet<AllowedError>{http503,
                                                  {QStringLiteral("QtNetworkError"), 503},
                                                  {QStringLiteral("HttpError"), 502},
                                                  {QStringLiteral("httperror"), 502}}));
    QVERIFY(table.remove(http503));
    // Removing a pair that was never saved succeeds too and changes nothing: after both calls 3
    // errors are returned and 5 rows remain.
    QVERIFY(table.remove({QStringLiteral("Nothing"), 1}));
    QCOMPARE(table.readAll().size(), 3);
    QCOMPARE(t.rowCount(QStringLiteral("downloadsErrorsAllowedToAutoRetry")), 5);
}

QTEST_GUILESS_MAIN(TstTagsAndRetriesTables)
#include "tst_tagsandretriestables.moc"
