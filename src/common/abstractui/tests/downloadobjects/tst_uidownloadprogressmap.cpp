/*
 * Checks which cells AbstractUiDownloadProgressMap turns on for a given section progress and when
 * it reports a change. Records made by UiTestRecords go into UiTestKeepers under an id,
 * keepers.manager(id) feeds them to a map, and progressCells turns the map into digits to compare.
 * The early tests build a map, read it once and drop it. The later ones keep a map alive, change
 * the record behind it and count mapChanged. The last test does without the keepers: it edits a
 * shared record in place and emits the change signal itself.
 */
#include "download/abstractuidownloadprogressmap.h"
#include "inet/qt/download/manager/abstractdownloadpersistentinfomanager.h"
#include "recordinginfochanger.h"
#include "uitestkeepers.h"

#include <QtTest>

namespace {

using Section = AbstractDownloadFileSection;
using Info = AbstractDownloadPersistentInfo;

// "1" for a cell that is on, "0" for one that is off.
QString progressCells(const AbstractUiDownloadProgressMap& map)
{
    QString text;
    for (bool on : map.map())
        text += on ? QLatin1Char('1') : QLatin1Char('0');
    // A map without cells gives an empty string, so the tests can tell "no map" from a map whose
    // cells are off.
    return text;
}

// One section that is done to its end. The flags are assigned, not added, so FileCreated is the
// only one set afterwards.
AbstractDownloadFileInfo createdComplete(const QString& path, qint64 size)
{
    AbstractDownloadFileInfo file = UiTestRecords::file(path, size, {size});
    file.flags = AbstractDownloadFileInfo::FileCreated;
    return file;
}

} // namespace

// Each test builds its own records, so no test depends on the order in which the slots run.
class TstUiDownloadProgressMap : public QObject
{
    Q_OBJECT

private slots:
    // A section is written as start, length and done bytes, and done is counted from the section's
    // own start.
    void cellsOfOneFile_data()
    {
        QTest::addColumn<QList<Section>>("sections");
        QTest::addColumn<int>("mapSize");
        QTest::addColumn<QString>("cells");

        // 1000 bytes over 10 cells make 100 bytes a cell, so 500 done bytes fill cells 0 to 4.
        QTest::newRow("half of one section") << QList<Section>{{0, 1000, 500}} << 10 << "1111100000";
        // The first section's 250 bytes fill cells 0 and 1 and half of cell 2, which stays off.
        // The second section starts at byte 500 and fills cells 5 to 9.
        QTest::newRow("two sections, a half cell stays off")
            << QList<Section>{{0, 500, 250}, {500, 500, 500}} << 10 << "1100011111";
        // Cells are 10 bytes here and the done run covers bytes 5 to 14. Its start rounds down to
        // cell 0, which goes on; its end rounds down to cell 1, which stays off.
        QTest::newRow("a run that starts inside a cell turns it on")
            << QList<Section>{{0, 5, 0}, {5, 10, 10}, {15, 85, 0}} << 10 << "1000000000";
        // A cell is about 142.7 bytes here; rounding must not leave the last cell of a finished
        // file off.
        QTest::newRow("finished, sizes not dividing") << QList<Section>{{0, 999, 999}} << 7 << "1111111";
        QTest::newRow("nothing done") << QList<Section>{{0, 1000, 0}} << 4 << "0000";
        // Done counts a damaged record or a server gives: never past the section, never backwards.
        QTest::newRow("done above the section") << QList<Section>{{0, 500, 900}, {500, 500, 0}} << 10 << "1111100000";
        // A negative count acts as zero, so only the second section lights its half.
        QTest::newRow("negative done") << QList<Section>{{0, 500, -300}, {500, 500, 500}} << 10 << "0000011111";
        // A map size below one is raised to one, and that single cell still follows the progress:
        // on here, off in the next row.
        QTest::newRow("no cells asked: one") << QList<Section>{{0, 1000, 1000}} << 0 << "1";
        QTest::newRow("negative cells: one") << QList<Section>{{0, 1000, 0}} << -5 << "0";
    }

    // Every row is checked along two paths: index -1 maps the whole download, index 0 its only
    // file. With a single file both must give the same cells.
    void cellsOfOneFile()
    {
        QFETCH(QList<Section>, sections);
        QFETCH(int, mapSize);
        UiTestKeepers keepers;
        keepers.add(1, UiTestRecords::withFiles({UiTestRecords::fileWithSections("a.bin", sections)}));
        AbstractUiDownloadProgressMap whole(keepers.manager(1), -1, mapSize);
        QTEST(progressCells(whole), "cells");
        AbstractUiDownloadProgressMap ofFile(keepers.manager(1), 0, mapSize);
        QTEST(progressCells(ofFile), "cells");
    }

    void sizesThatGiveNoMap()
    {
        UiTestKeepers keepers;
        AbstractDownloadFileInfo unknown = UiTestRecords::file("u.bin", -1);
        keepers.add(1, UiTestRecords::withFiles({UiTestRecords::file("a.bin", 100, {100}), unknown}));
        keepers.add(2, UiTestRecords::withFiles({UiTestRecords::file("empty.bin", 0)}));
        // One file of unknown size (-1) leaves the whole download without a total, so there are no
        // cells, although the other file is finished.
        QCOMPARE(progressCells(AbstractUiDownloadProgressMap(keepers.manager(1), -1, 10)), QString());
        // The same download still has a map for file 0, since only that file's 100 bytes matter
        // there.
        QCOMPARE(progressCells(AbstractUiDownloadProgressMap(keepers.manager(1), 0, 4)), QStringLiteral("1111"));
        // A total of zero bytes leaves nothing to divide into cells.
        QCOMPARE(progressCells(AbstractUiDownloadProgressMap(keepers.manager(2), -1, 10)), QString());
        // A file index outside the list, and no manager at all.
        QCOMPARE(progressCells(AbstractUiDownloadProgressMap(keepers.manager(1), 7, 10)), QString());
        // Only -1 stands for the whole download; other negative indexes give no map.
        QCOMPARE(progressCells(AbstractUiDownloadProgressMap(keepers.manager(1), -3, 10)), QString());
        QCOMPARE(progressCells(AbstractUiDownloadProgressMap(nullptr, -1, 10)), QString());
    }

    void skippedFileTakesNoRoomInTheWholeMap()
    {
        UiTestKeepers keepers;
        AbstractDownloadFileInfo skipped = UiTestRecords::file("skipped.bin", 1000, {1000});
        // Priority 0 takes the file out of the total, leaving 500 + 500 bytes at 100 a cell. Were
        // its 1000 done bytes counted, seven cells would be on instead of five.
        skipped.priority = 0;
        keepers.add(1, UiTestRecords::withFiles({UiTestRecords::file("a.bin", 500, {500}), skipped,
                                                 UiTestRecords::file("b.bin", 500, {0})}));
        QCOMPARE(progressCells(AbstractUiDownloadProgressMap(keepers.manager(1), -1, 10)),
                 QStringLiteral("1111100000"));
        // Asked for by its index, the skipped file still has a map of its own.
        QCOMPARE(progressCells(AbstractUiDownloadProgressMap(keepers.manager(1), 1, 4)), QStringLiteral("1111"));
    }

    void mediaParentLaysOutCompleteFilesInChildIdOrder()
    {
        UiTestKeepers keepers;
        // Half done, so it must take no room in the parent's map even though it is flagged as
        // created.
        AbstractDownloadFileInfo incomplete = UiTestRecords::file("merged.part", 100, {50});
        incomplete.flags = AbstractDownloadFileInfo::FileCreated;
        Info parent = UiTestRecords::withFiles({createdComplete("cover.jpg", 100), incomplete});
        parent.flags = Info::FlagChildrenAreInternalParts | Info::FlagPerFileCompletion;
        // The link is set on both sides: the parent lists its children here, and each child names
        // the parent in parentDownloadId.
        parent.rarelySet.edit().childrenDownloadsIds = {5, 7};
        keepers.add(1, parent);
        Info audio = UiTestRecords::withFiles({UiTestRecords::file("audio.m4a", 100, {100})});
        audio.parentDownloadId = 1;
        keepers.add(5, audio);
        Info video = UiTestRecords::withFiles({UiTestRecords::file("video.mp4", 300, {100, 0, 0})});
        video.parentDownloadId = 1;
        keepers.add(7, video);

        // Cover 100, audio 100 and video 300 bytes make 500, so a cell is 100 bytes and the video
        // takes the last three.
        AbstractUiDownloadProgressMap map(keepers.manager(1), -1, 5);
        // cover, then the audio child, then the video child's first third.
        QCOMPARE(progressCells(map), QStringLiteral("11100"));

        QSignalSpy changed(&map, &AbstractUiDownloadProgressMap::mapChanged);
        video.files[0].sections[1].done = 100;
        // The child's record changes, not the parent's, yet the parent's map must follow. The
        // count is read with no event loop in between, so the signal has to come during this call.
        keepers.update(7, video);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(progressCells(map), QStringLiteral("11110"));

        // A map of the parent's own file does not walk the children.
        QCOMPARE(progressCells(AbstractUiDownloadProgressMap(keepers.manager(1), 0, 2)), QStringLiteral("11"));
    }

    void changesThatLeaveTheCellsEmitNothing()
    {
        UiTestKeepers keepers;
        Info record = UiTestRecords::withFiles({UiTestRecords::file("a.bin", 1000, {500})});
        keepers.add(1, record);
        keepers.add(2, UiTestRecords::withFiles({UiTestRecords::file("other.bin", 10, {0})}));
        AbstractUiDownloadProgressMap map(keepers.manager(1), -1, 10);
        QSignalSpy changed(&map, &AbstractUiDownloadProgressMap::mapChanged);

        record.files[0].sections[0].done = 540; // still inside cell 5
        keepers.update(1, record);
        // Neither a new title nor progress in another download may reach the listeners of this
        // map.
        record.title = QStringLiteral("renamed");
        keepers.update(1, record);
        keepers.update(2, UiTestRecords::withFiles({UiTestRecords::file("other.bin", 10, {10})}));
        QCOMPARE(changed.count(), 0);

        // 600 bytes complete cell 5, the first change that alters the cells, so exactly one signal
        // is due for all the updates so far.
        record.files[0].sections[0].done = 600;
        keepers.update(1, record);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(progressCells(map), QStringLiteral("1111110000"));

        // A record gone keeps the last cells.
        keepers.infos->remove({1});
        // The map hears of id 1 when its record no longer exists; it must neither clear its cells
        // nor emit.
        keepers.infos->notifyChangedOutside({1}, false);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(progressCells(map), QStringLiteral("1111110000"));
    }

    void standAloneRecordFollowsItsManager()
    {
        auto record = QSharedPointer<Info>::create(UiTestRecords::withFiles({UiTestRecords::file("a.bin", 100, {0})}));
        // The reference holds the same record object the test keeps, so an edit made below is what
        // the manager reads.
        AbstractDownloadsInfosKeeper::InfoRef ref{record, QSharedPointer<QReadWriteLock>::create(), false};
        auto changer = QSharedPointer<RecordingInfoChanger>::create();
        auto manager = QSharedPointer<AbstractDownloadPersistentInfoManager>::create(ref, changer, -1);
        AbstractUiDownloadProgressMap map(manager, -1, 4);
        QCOMPARE(progressCells(map), QStringLiteral("0000"));
        // Editing the record in place announces nothing, hence the emit that follows. 50 of 100
        // bytes fill two of the four 25-byte cells.
        record->files[0].sections[0].done = 50;
        emit changer->infoChanged();
        QCOMPARE(progressCells(map), QStringLiteral("1100"));
    }
};

// The class with Q_OBJECT lives in a .cpp file, so its moc output has to be included here, after
// the class.
QTEST_MAIN(TstUiDownloadProgressMap)
#include "tst_uidownloadprogressmap.moc"
