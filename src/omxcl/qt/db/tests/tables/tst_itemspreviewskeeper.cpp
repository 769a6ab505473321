/*
 * Tests the keeper that stores previews in an SQL table and the provider that answers requests for
 * them asynchronously. The keeper hands out ids, stores a preview under an id and announces
 * additions, changes and removals by signals, which QSignalSpy counts, while TestDatabase looks at
 * the rows directly. Reopening the database plays a program restart: a new keeper has to recover
 * its ids from the rows alone. The provider shares its keeper with the test and delivers its
 * answers from the event loop.
 */
#include <QSignalSpy>
#include <QtTest>

#include "qt/db/preview/itemspreviewskeeperinsqldb.h"
#include "qt/preview/localitemspreviewsasyncprovider.h"
#include "testdatabase.h"
#include "testlogcapture.h"

namespace {

// The two samples differ in data, type and size, so a preview that was only partly replaced equals
// neither of them.
const AbstractItemPreview keeperPngA{QByteArray("\x89PNG-a", 6), QStringLiteral("image/png"), QSize(16, 9)};
const AbstractItemPreview keeperJpegB{QByteArray("jpeg-b"), QStringLiteral("image/jpeg"), QSize(336, 198)};

} // namespace

class TstItemsPreviewsKeeper : public QObject
{
    Q_OBJECT
private slots:
    void newIdsStartAtOneAndStayAboveStoredOnes();
    void storingTwiceAddsThenChanges();
    void unknownIdsReadEmptyAndRemoveQuietly();
    void failedWriteAddsNothingAndEmitsNothing();
    void providerAnswersAfterTheCallReturns();
};

void TstItemsPreviewsKeeper::newIdsStartAtOneAndStayAboveStoredOnes()
{
    TestDatabase file;
    {
        ItemsPreviewsKeeperInSqlDb keeper(file.db());
        QVERIFY(keeper.ids().isEmpty());
        QCOMPARE(keeper.newPreviewId(), 1);
        QCOMPARE(keeper.newPreviewId(), 2);
    }
    {
        // Handed out but never stored: free again after a restart.
        ItemsPreviewsKeeperInSqlDb keeper(file.reopen());
        QCOMPARE(keeper.newPreviewId(), 1);
        // setPreview() takes ids that newPreviewId() never gave out. The greatest one moves the
        // counter, so after 3 and 7 the next id is 8 and the gap from 4 to 6 is not filled.
        keeper.setPreview(3, keeperPngA);
        keeper.setPreview(7, keeperJpegB);
        // Stored by a caller above the counter: never handed out afterwards.
        QCOMPARE(keeper.newPreviewId(), 8);
    }
    file.reopen();
    // A table made elsewhere, whose ids need not be integers: such rows are skipped.
    for (const char* sql : {"ALTER TABLE previews RENAME TO previewsOld",
                            "CREATE TABLE previews (id PRIMARY KEY, width, height, mimeType, data)",
                            "INSERT INTO previews SELECT * FROM previewsOld", "DROP TABLE previewsOld",
                            "INSERT INTO previews (id, width) VALUES ('x12', 1)"})
        QVERIFY(file.exec(QString::fromLatin1(sql)));
    // The id column of the remade table has no type, so SQLite keeps 'x12' as text where an
    // INTEGER PRIMARY KEY would refuse it.
    ItemsPreviewsKeeperInSqlDb keeper(file.db());
    QCOMPARE(keeper.ids(), (QSet<qint64>{3, 7}));
    QVERIFY(keeper.hasPreview(3) && keeper.hasPreview(7) && !keeper.hasPreview(8));
    // The text id does not disturb the counter: the greatest integer id is 7, so 8 follows.
    QCOMPARE(keeper.newPreviewId(), 8);
    QCOMPARE(keeper.preview(7), keeperJpegB);
}

void TstItemsPreviewsKeeper::storingTwiceAddsThenChanges()
{
    TestDatabase file;
    {
        ItemsPreviewsKeeperInSqlDb keeper(file.db());
        QSignalSpy added(&keeper, &AbstractItemsPreviewsKeeper::added);
        QSignalSpy changed(&keeper, &AbstractItemsPreviewsKeeper::changed);
        const qint64 id = keeper.newPreviewId();
        keeper.setPreview(id, keeperPngA);
        QCOMPARE(added.size(), 1);
        QCOMPARE(changed.size(), 0);
        // Whether added or changed is emitted depends on the id being stored already, not on the
        // content.
        keeper.setPreview(id, keeperJpegB);
        QCOMPARE(added.size(), 1);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toLongLong(), id);
        QCOMPARE(keeper.preview(id), keeperJpegB);
    }
    QCOMPARE(file.scalar(QStringLiteral("SELECT COUNT(*) FROM previews")).toInt(), 1);
    QCOMPARE(file.scalar(QStringLiteral("SELECT mimeType FROM previews WHERE id=1")).toString(),
             QStringLiteral("image/jpeg"));
    QCOMPARE(file.scalar(QStringLiteral("SELECT width FROM previews WHERE id=1")).toInt(), 336);
    // A temporary keeper on the reopened database reads the preview, so it comes from the row and
    // not from the memory of the keeper that wrote it.
    QCOMPARE(ItemsPreviewsKeeperInSqlDb(file.reopen()).preview(1), keeperJpegB);
}

void TstItemsPreviewsKeeper::unknownIdsReadEmptyAndRemoveQuietly()
{
    TestDatabase file;
    ItemsPreviewsKeeperInSqlDb keeper(file.db());
    keeper.setPreview(keeper.newPreviewId(), keeperPngA);
    QSignalSpy removed(&keeper, &AbstractItemsPreviewsKeeper::removed);

    const AbstractItemPreview none = keeper.preview(99);
    QVERIFY(none.isEmpty() && none.mimeType.isEmpty());
    // This is the size of a default constructed QSize, which tells a missing preview from one of
    // size zero.
    QCOMPARE(none.size, QSize(-1, -1));
    keeper.removePreview(99);
    QCOMPARE(removed.size(), 0);

    keeper.removePreview(1);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(removed.at(0).at(0).toLongLong(), 1);
    QVERIFY(!keeper.hasPreview(1));
    QVERIFY(keeper.preview(1).isEmpty());
    QCOMPARE(file.scalar(QStringLiteral("SELECT COUNT(*) FROM previews")).toInt(), 0);
    // The second removal finds nothing and is as quiet as the one of the unknown id 99, so the
    // count stays at one.
    keeper.removePreview(1);
    QCOMPARE(removed.size(), 1);
    // Removing preview 1 empties the table but does not free its id for this keeper; the counter
    // goes on to 2.
    QCOMPARE(keeper.newPreviewId(), 2);
}

void TstItemsPreviewsKeeper::failedWriteAddsNothingAndEmitsNothing()
{
    TestLogCapture log;
    TestDatabase file;
    ItemsPreviewsKeeperInSqlDb keeper(file.db());
    keeper.setPreview(1, keeperPngA);
    // The trigger comes after preview 1 is stored, or that store would be refused too. It acts on
    // INSERT, and the checks below expect it to stop the replacing of id 1 as well as the new id
    // 2.
    QVERIFY(file.exec(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE INSERT ON previews BEGIN SELECT RAISE(ABORT, 'disk says no'); END")));
    QSignalSpy added(&keeper, &AbstractItemsPreviewsKeeper::added);
    QSignalSpy changed(&keeper, &AbstractItemsPreviewsKeeper::changed);

    keeper.setPreview(2, keeperJpegB);
    QVERIFY(!keeper.hasPreview(2));
    QCOMPARE(keeper.ids(), QSet<qint64>{1});
    keeper.setPreview(1, keeperJpegB);
    // A refused replacement leaves the old preview readable, so the keeper keeps matching the
    // table.
    QCOMPARE(keeper.preview(1), keeperPngA);
    QCOMPARE(added.size() + changed.size(), 0);
    // QTRY_VERIFY repeats the check while events are processed, so the warning may arrive later
    // than the call.
    QTRY_VERIFY(log.text().contains(QStringLiteral("[ItemsPreviewsKeeperInSqlDb]: WARNING: preview 2 not stored")));
}

void TstItemsPreviewsKeeper::providerAnswersAfterTheCallReturns()
{
    TestDatabase file;
    auto keeper = QSharedPointer<ItemsPreviewsKeeperInSqlDb>::create(file.db());
    keeper->setPreview(5, keeperPngA);
    LocalItemsPreviewsAsyncProvider provider(keeper);
    QSignalSpy answers(&provider, &AbstractItemsPreviewsAsyncProvider::preview);
    QSignalSpy added(&provider, &AbstractItemsPreviewsAsyncProvider::added);
    QVERIFY(provider.hasPreview(5));
    QVERIFY(!provider.hasPreview(6));

    provider.getPreview(5);
    provider.getPreview(6);
    // No answer may arrive inside getPreview() itself, so callers are not re-entered while they
    // are still asking.
    QVERIFY(answers.isEmpty());
    // Both requests are answered, in the order they were made. The unknown id 6 gets an empty
    // preview instead of silence, so whoever waits for it is released.
    QTRY_COMPARE(answers.size(), 2);
    QCOMPARE(answers.at(0).at(0).toLongLong(), 5);
    QCOMPARE(answers.at(0).at(1).value<AbstractItemPreview>(), keeperPngA);
    QCOMPARE(answers.at(1).at(0).toLongLong(), 6);
    const auto none = answers.at(1).at(1).value<AbstractItemPreview>();
    QVERIFY(none.isEmpty());
    QCOMPARE(none.size, QSize(-1, -1));

    // The keeper reports changes itself; the local provider never does.
    keeper->setPreview(6, keeperJpegB);
    // Lets a queued signal arrive first; without this a count of zero would prove little.
    QCoreApplication::processEvents();
    QCOMPARE(added.size(), 0);
}

QTEST_GUILESS_MAIN(TstItemsPreviewsKeeper)
#include "tst_itemspreviewskeeper.moc"
