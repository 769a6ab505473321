/*
 * Checks how finished downloads get preview images, how the records of those images are saved, and
 * how both go away with the download. PreviewsRig connects the real objects over a test database:
 * a keeper of downloads, a tracker that reports finishes, a manager that has images made and
 * stores them, and a keeper of records that a serializer writes in timed batches. The tests drive
 * it from outside, by changing the downloads keeper or by emitting the signals themselves. The
 * downloads are loaded first and the manager is started after that.
 */
#include "abstractdownloadspreviewsinfoskeeper.h"
#include "abstractdownloadspreviewsinfosserializerinsqldb.h"
#include "abstractdownloadspreviewsmanager.h"
#include "inet/qt/download/abstractdownloadspack.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "qt/db/preview/itemspreviewskeeperinsqldb.h"
#include "qt/media/ffmpeg/qtffmpegmanager.h"
#include "qt/media/ffmpeg/qtffmpegvideofilethumbnailextractor.h"
#include "qt/media/ffmpeg/qtffmpegvideofilethumbnailextractor2.h"
#include "testdatabase.h"
#include "testmediasamples.h"
#include "testparentsumminfosource.h"
#include "testrequiredtools.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// ffmpeg of the folder, or of PATH when the folder is empty.
QSharedPointer<QtFfmpegVideoFileThumbnailExtractor2> previewsExtractorOver(const QString& ffmpegFolder)
{
    auto manager = QSharedPointer<QtFfmpegManager>::create(ffmpegFolder, "ffmpeg", nullptr);
    return QSharedPointer<QtFfmpegVideoFileThumbnailExtractor2>::create(
        QSharedPointer<QtFfmpegVideoFileThumbnailExtractor>::create(manager));
}

// A finished visible download of one file of the given media type.
AbstractDownloadPersistentInfo finishedFileRecord(const QString& folder, const QString& name, int mediaType,
                                                  int createdBy = 1)
{
    AbstractDownloadPersistentInfo info;
    info.createdBy = createdBy;
    // Both flags are set here; withoutFfmpegAndForOtherFiles takes FlagFinished away again to get
    // a download that must not be looked at.
    info.flags = AbstractDownloadPersistentInfo::FlagFinalDownload | AbstractDownloadPersistentInfo::FlagFinished;
    info.destination.type = DdtFolder;
    info.destination.path = folder;
    AbstractDownloadFileInfo file;
    file.path = name;
    // QFileInfo gives 0 for a file that doesn't exist, so a record can name a clip that was never
    // made.
    file.size = QFileInfo(folder + "/" + name).size();
    // The tests pass 2 for the video clips and 1 for the audio file.
    file.details.edit().type = mediaType;
    info.files.append(file);
    return info;
}

// The engine's previews objects over one database, the records loaded.
struct PreviewsRig
{
    // The database is used by the members until they are destroyed, so a test declares its
    // TestDatabase before the rig.
    PreviewsRig(TestDatabase& t, QSharedPointer<QtFfmpegVideoFileThumbnailExtractor2> extractor, QSize small,
                QSize large, int saveIntervalMs = 10000)
        : items(QSharedPointer<ItemsPreviewsKeeperInSqlDb>::create(t.db())),
          serializer(records, t.db(), nullptr, saveIntervalMs),
          tracker(QSharedPointer<AbstractDownloadsTracker>::create(
              infos, QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create(),
              QSharedPointer<TestParentSummInfoSource>::create(), AbstractDownloadsTracker::ExcludeFn())),
          extractor(std::move(extractor)), small(small), large(large)
    {
    }
    // Replaces the whole content of the keeper. A test calls this before start(), if only with an
    // empty hash, because the first pass needs both keepers loaded.
    void load(const QHash<qint64, AbstractDownloadPersistentInfo>& all)
    {
        AbstractDownloadsInfosKeeper::InfosHash hash;
        for (auto it = all.cbegin(); it != all.cend(); ++it)
            hash.insert(it.key(), QSharedPointer<AbstractDownloadPersistentInfo>::create(it.value()));
        infos->reset(hash);
    }
    // The manager is created here and not in the constructor, so a test can first put downloads
    // and records in place that no manager has watched. The delay leaves time to look at the state
    // before the first pass.
    void start(int firstPassDelayMs = 0)
    {
        manager.reset(new AbstractDownloadsPreviewsManager(small, large, items, infos, pack, tracker, records, {},
                                                           extractor, nullptr, firstPassDelayMs));
    }

    QSharedPointer<ItemsPreviewsKeeperInSqlDb> items;
    // Members are initialized in the order of declaration, not in that of the constructor's list:
    // `infos` and `records` have to stand before the serializer and the tracker that are built
    // from them.
    QSharedPointer<AbstractDownloadsInfosKeeper> infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsPreviewsInfosKeeper> records =
        QSharedPointer<AbstractDownloadsPreviewsInfosKeeper>::create();
    AbstractDownloadsPreviewsInfosSerializerInSqlDb serializer;
    QSharedPointer<AbstractDownloadsPack> pack = QSharedPointer<AbstractDownloadsPack>::create();
    QSharedPointer<AbstractDownloadsTracker> tracker;
    QSharedPointer<QtFfmpegVideoFileThumbnailExtractor2> extractor;
    QSize small;
    QSize large;
    // Declared last, so it is destroyed first, while the objects it works with still exist.
    std::unique_ptr<AbstractDownloadsPreviewsManager> manager;
};

// Compares the flags too, which the keeper's own check for a change leaves out.
bool sameRecord(const AbstractDownloadPreviewsInfo& a, const AbstractDownloadPreviewsInfo& b)
{
    return a.smallPreviewId == b.smallPreviewId && a.largePreviewId == b.largePreviewId && a.flags == b.flags;
}

} // namespace

class TstDownloadsPreviews : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void recordsKeeperAndTimedBatches();
    void finishedVideoGetsItsImagesAndLosesThemWithTheDownload_data();
    void finishedVideoGetsItsImagesAndLosesThemWithTheDownload();
    void downloadRemovedWhileItsGeneratorRunsGetsNothing();
    void withoutFfmpegAndForOtherFiles();
    void firstPassDropsVanishedRecordsWithTheirImages();

private:
    // Lives as long as the test object, so the clips are made once and shared by the tests; the
    // folder is deleted with it.
    QTemporaryDir m_dir;
    QString m_folder;
};

void TstDownloadsPreviews::initTestCase()
{
    m_folder = m_dir.path();
    // Without the tools there are no clips; the tests that really need them ask for the tools
    // themselves, and the others use just the names.
    if (TestMediaSamples::toolsFound()) {
        QVERIFY(TestMediaSamples::makeTestVideo(m_dir.filePath("clip.mp4"), "640x360", 1));
        QVERIFY(TestMediaSamples::makeTestVideo(m_dir.filePath("other.mp4"), "320x240", 1));
    }
    QFile audio(m_dir.filePath("song.mp3"));
    QVERIFY(audio.open(QIODevice::WriteOnly) && audio.write("ID3 not really") > 0);
}

void TstDownloadsPreviews::recordsKeeperAndTimedBatches()
{
    TestDatabase t;
    {
        AbstractDownloadsPreviewsInfosKeeper keeper;
        QSignalSpy changed(&keeper, &AbstractDownloadsPreviewsInfosKeeper::changed);
        QSignalSpy removed(&keeper, &AbstractDownloadsPreviewsInfosKeeper::removed);
        QVERIFY(!keeper.isLoaded());
        // A record of defaults, ids -1 and flags 0, still counts as a change when the id was
        // unknown.
        keeper.setInfo(1, {});
        keeper.setInfo(1, {-1, -1, 1}); // equal ids: the flags alone change nothing
        QCOMPARE(changed.size(), 1);
        QCOMPARE(keeper.info(1).flags, 0);
        // Many at once: one announcement of those that changed.
        keeper.setInfos({{1, {-1, -1, 1}}, {2, {4, 4, 0}}, {3, {}}});
        QCOMPARE(changed.size(), 2);
        // 1 is left out because its ids are the same; 3 is listed although it holds defaults,
        // because it is new.
        QCOMPARE(changed.at(1).at(0).value<QList<qint64>>(), (QList<qint64>{2, 3}));
        keeper.setInfos({{2, {4, 4, 0}}});
        QCOMPARE(changed.size(), 2);
        keeper.remove({1, 5});
        // The removal announces the ids as they were asked for, including 5, which had no record.
        // A missing id then reads as a record of defaults.
        QCOMPARE(removed.at(0).at(0).value<QList<qint64>>(), (QList<qint64>{1, 5}));
        QVERIFY(sameRecord(keeper.info(1), {}));
    }
    auto keeper = QSharedPointer<AbstractDownloadsPreviewsInfosKeeper>::create();
    {
        AbstractDownloadsPreviewsInfosSerializerInSqlDb defaults(keeper, t.db());
        QCOMPARE(defaults.saveTimer()->interval(), 10000);
        QVERIFY(!defaults.saveTimer()->isActive()); // nothing to write: no tick
    }
    // Building the serializer is what loaded the keeper, even from an empty table; the keeper
    // above, which had no serializer, was not loaded.
    QVERIFY(keeper->isLoaded() && keeper->infos().isEmpty());
    {
        // With 150 ms the ticks fall well within the five seconds a QTRY check waits by default;
        // the usual 10000 ms would not.
        AbstractDownloadsPreviewsInfosSerializerInSqlDb serializer(keeper, t.db(), nullptr, 150);
        keeper->setInfo(1, {10, 11, 0});
        keeper->setInfo(2, {12, 12, 0});
        keeper->setInfo(3, {-1, -1, 1});
        keeper->remove({3});  // a change, then its removal: a delete only
        // Replaces the waiting 12 before it is written, so the batch holds one row for download 2,
        // with 13.
        keeper->setInfo(2, {13, 13, 0});
        QVERIFY(serializer.saveTimer()->isActive());
        // Nothing since the first change has returned to the event loop, so the timer can't have
        // fired yet.
        QCOMPARE(t.rowCount("downloadsPreviews"), 0); // nothing before the tick
        QTRY_COMPARE(t.rowCount("downloadsPreviews"), 2);
        QCOMPARE(t.scalar("SELECT smallPreviewId FROM downloadsPreviews WHERE id=2").toInt(), 13);
        QVERIFY(!serializer.saveTimer()->isActive()); // written: idle until the next change
        keeper->remove({1});
        QVERIFY(serializer.saveTimer()->isActive());
        QTRY_COMPARE(t.rowCount("downloadsPreviews"), 1);
        // Download 1 comes and goes between two ticks and must leave no row, while 4 is still
        // waiting when the serializer is destroyed.
        keeper->setInfo(1, {10, 11, 0});
        keeper->remove({1});
        keeper->setInfo(4, {-1, -1, 1});
    } // the last changes are saved at destruction
    auto reloaded = QSharedPointer<AbstractDownloadsPreviewsInfosKeeper>::create();
    AbstractDownloadsPreviewsInfosSerializerInSqlDb again(reloaded, t.db());
    // 2 comes from the timed batch and 4 from the save at destruction.
    QCOMPARE(reloaded->infos().keys().size(), 2);
    QVERIFY(sameRecord(reloaded->info(2), {13, 13, 0}));
    QVERIFY(sameRecord(reloaded->info(4), {-1, -1, 1}));
}

void TstDownloadsPreviews::finishedVideoGetsItsImagesAndLosesThemWithTheDownload_data()
{
    QTest::addColumn<QSize>("small");
    QTest::addColumn<bool>("sameImage");
    QTest::newRow("two sizes") << QSize(32, 32) << false;
    // The small size equals the large one that the test uses, so one image has to serve both.
    QTest::newRow("one size") << QSize(336, 198) << true;
}

void TstDownloadsPreviews::finishedVideoGetsItsImagesAndLosesThemWithTheDownload()
{
    TEST_REQUIRE(testMissing(!TestMediaSamples::toolsFound(), "ffmpeg is not installed"));
    QFETCH(QSize, small);
    QFETCH(bool, sameImage);
    TestDatabase t;
    PreviewsRig rig(t, previewsExtractorOver(QString()), small, QSize(336, 198));
    // Download 3 is a finished video as well; its createdBy of 0 is what keeps it from getting a
    // record.
    rig.load({{1, finishedFileRecord(m_folder, "clip.mp4", 2)}, {3, finishedFileRecord(m_folder, "other.mp4", 2, 0)}});
    // The delay makes the check on the next line certain: the pass can't have run before the event
    // loop is entered.
    rig.start(100);
    QVERIFY(!rig.manager->isStarted());
    QTRY_VERIFY(rig.manager->isStarted());
    // ffmpeg runs as a separate program, which can take far longer than the default wait.
    QTRY_VERIFY_WITH_TIMEOUT(rig.records->contains(1), 20000);
    const AbstractDownloadPreviewsInfo record = rig.records->info(1);
    QCOMPARE(record.flags, 0);
    QVERIFY(record.largePreviewId > 0 && record.smallPreviewId > 0);
    QCOMPARE(record.smallPreviewId == record.largePreviewId, sameImage);
    // 640x360 is fitted into 336x198 with its proportions kept: the width limits it, and 336 * 360
    // / 640 = 189.
    QCOMPARE(rig.items->preview(record.largePreviewId).size, QSize(336, 189));
    QCOMPARE(rig.items->ids().size(), sameImage ? 1 : 2);
    QVERIFY(!rig.records->contains(3)); // not made from a request: never looked at

    // A finish report again makes nothing new.
    emit rig.tracker->downloadsFinished({1});
    // A started generator is counted as soon as the report returns, as the next test shows, so 0
    // means that none was started.
    QCOMPARE(rig.manager->runningGeneratorsCount(), 0);

    // The record and the images are gone when remove() returns, so the checks below don't wait.
    rig.infos->remove({1});
    QVERIFY(!rig.records->contains(1));
    QVERIFY(rig.items->ids().isEmpty());
}

void TstDownloadsPreviews::downloadRemovedWhileItsGeneratorRunsGetsNothing()
{
    TEST_REQUIRE(testMissing(!TestMediaSamples::toolsFound(), "ffmpeg is not installed"));
    TestDatabase t;
    PreviewsRig rig(t, previewsExtractorOver(QString()), QSize(32, 32), QSize(336, 198));
    // With no downloads the first pass has nothing to do, so the generator counted later can come
    // only from the finish report.
    rig.load({});
    rig.start();
    QTRY_VERIFY(rig.manager->isStarted());
    const AbstractDownloadPersistentInfo video = finishedFileRecord(m_folder, "clip.mp4", 2);
    rig.infos->add(4, video);
    emit rig.tracker->downloadsFinished({4});
    QCOMPARE(rig.manager->runningGeneratorsCount(), 1);
    // No event is handled between the report and this removal, so the generator can't have
    // delivered its images first.
    rig.infos->remove({4});
    QTRY_COMPARE_WITH_TIMEOUT(rig.manager->runningGeneratorsCount(), 0, 20000);
    // The checks below expect something to be absent, which would hold too early; the wait gives a
    // late result time to arrive.
    QTest::qWait(50);
    QVERIFY(!rig.records->contains(4));
    QVERIFY(rig.items->ids().isEmpty());
}

void TstDownloadsPreviews::withoutFfmpegAndForOtherFiles()
{
    QTemporaryDir emptyFolder;
    const QByteArray path = qgetenv("PATH");
    // An empty folder as PATH hides an installed ffmpeg. The guard puts the old value back even
    // when a failed check leaves the function early, so later tests are not affected.
    qputenv("PATH", emptyFolder.path().toLocal8Bit());
    const auto restorePath = qScopeGuard([&path] { qputenv("PATH", path); });
    TestDatabase t;
    PreviewsRig rig(t, previewsExtractorOver(QString()), QSize(32, 32), QSize(336, 198));
    // Before the first pass nothing is looked at.
    rig.load({});
    // A minute is longer than the test runs, so the timer never starts the pass; the reseted
    // signal below does.
    rig.start(60000);
    rig.infos->add(1, finishedFileRecord(m_folder, "clip.mp4", 2));
    rig.infos->add(2, finishedFileRecord(m_folder, "song.mp3", 1));
    rig.infos->add(3, finishedFileRecord(m_folder, "other.mp4", 2));
    // More than the pass reads under one lock.
    QList<qint64> many;
    for (qint64 id = 100; id < 2200; ++id)
        many.append(id);
    rig.infos->add(many,
                   QList<AbstractDownloadPersistentInfo>(many.size(), finishedFileRecord(m_folder, "clip.mp4", 2)));
    emit rig.tracker->downloadsFinished({1, 2});
    // The finish reports for 1 and 2 came before the first pass and left no trace; the pass finds
    // these downloads by itself.
    QVERIFY(rig.records->infos().isEmpty());
    QSignalSpy changed(rig.records.data(), &AbstractDownloadsPreviewsInfosKeeper::changed);
    emit rig.records->reseted(); // both keepers loaded: the first pass
    QVERIFY(rig.manager->isStarted());
    // The pass's records come in one announcement.
    QCOMPARE(changed.size(), 1);
    // The order is compared too: 1, 2, 3 and then 100 to 2199, which makes 2103 ids in one signal.
    QCOMPARE(changed.at(0).at(0).value<QList<qint64>>(), QList<qint64>({1, 2, 3}) + many);
    QVERIFY(sameRecord(rig.records->info(1), {-1, -1, 1}));
    QVERIFY(sameRecord(rig.records->info(2199), {-1, -1, 1}));
    // Neither kind gets an image, but the flags differ: 1 for the videos, where ffmpeg was
    // missing, and 0 for the audio file.
    QVERIFY(sameRecord(rig.records->info(2), {-1, -1, 0}));
    QCOMPARE(rig.manager->runningGeneratorsCount(), 0);
    // Recorded: a finish told again, twice in one list, tries nothing.
    emit rig.tracker->downloadsFinished({2, 2});
    QVERIFY(sameRecord(rig.records->info(2), {-1, -1, 0}));
    QCOMPARE(rig.manager->runningGeneratorsCount(), 0);
    QCOMPARE(changed.size(), 1);

    // An unfinished download waits for its finish.
    AbstractDownloadPersistentInfo running = finishedFileRecord(m_folder, "clip.mp4", 2);
    // Just FlagFinished is missing, so the tracker's report alone is not enough; the download's
    // own flags decide.
    running.flags = AbstractDownloadPersistentInfo::FlagFinalDownload;
    rig.infos->add(5, running);
    emit rig.tracker->downloadsFinished({5});
    QVERIFY(!rig.records->contains(5));
}

void TstDownloadsPreviews::firstPassDropsVanishedRecordsWithTheirImages()
{
    TestDatabase t;
    // Without an extractor no image can be made, so the images seen below are the ones stored by
    // hand.
    PreviewsRig rig(t, {}, QSize(32, 32), QSize(336, 198));
    AbstractItemPreview image;
    image.data = "png";
    image.size = QSize(1, 1);
    // An id is taken first and the image is stored under it afterwards.
    const qint64 small = rig.items->newPreviewId();
    rig.items->setPreview(small, image);
    const qint64 large = rig.items->newPreviewId();
    rig.items->setPreview(large, image);
    const qint64 kept = rig.items->newPreviewId();
    rig.items->setPreview(kept, image);
    rig.records->setInfo(99, {small, large, 0}); // of a download removed while nobody watched
    rig.records->setInfo(7, {kept, kept, 0});
    // Only 7 is known as a download, which leaves 99 as a record without one.
    rig.load({{7, finishedFileRecord(m_folder, "clip.mp4", 2)}});
    rig.start(0);
    QTRY_VERIFY(rig.manager->isStarted());
    QVERIFY(!rig.records->contains(99));
    // Both images of 99 are gone, while the record of 7 and its image are left as they were.
    QCOMPARE(rig.items->ids(), QSet<qint64>{kept});
    QVERIFY(sameRecord(rig.records->info(7), {kept, kept, 0}));
    rig.infos->remove({7});
    QVERIFY(rig.items->ids().isEmpty()); // one image serving both sizes goes once
}

QTEST_MAIN(TstDownloadsPreviews)
#include "tst_downloadspreviews.moc"
