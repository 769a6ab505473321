/*
 * Checks the object that shows one file of a download record. Each test puts a record into the
 * keepers, makes the object from that download's manager and a file index, and then reads it,
 * updates the record or writes to it. Updates come back as property signals, while writes only
 * arrive as calls at the recording changer and leave the shown values alone until the record
 * itself changes.
 */
#include "download/abstractuidownloadfileinfo.h"
#include "download/abstractuidownloadprogressmap.h"
#include "recordinginfochanger.h"
#include "signalsrecorder.h"
#include "uitestkeepers.h"

#include <QtTest>
#include <memory>

class TstUiDownloadFileInfo : public QObject
{
    Q_OBJECT

private slots:
    void valuesOfTheEntry_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QList<qint64>>("done");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<QString>("suffix");

        // Finished compares the done bytes of the sections with the size: 50 + 50 reaches 100,
        // while 50 + 0 in the next row does not.
        QTest::newRow("all sections done") << "video/clip.mp4" << qint64(100) << QList<qint64>{50, 50} << true << "mp4";
        QTest::newRow("half done") << "video/clip.mp4" << qint64(100) << QList<qint64>{50, 0} << false << "mp4";
        // Nothing is left to load for size 0, so the file counts as finished without sections;
        // size -1 in the next row must not.
        QTest::newRow("no sections, size 0") << "empty.txt" << qint64(0) << QList<qint64>{} << true << "txt";
        QTest::newRow("size not known") << "archive" << qint64(-1) << QList<qint64>{} << false << "";
        // The suffix belongs to the name, not to a folder holding a dot.
        QTest::newRow("dot in a folder") << "ver1.0/readme" << qint64(10) << QList<qint64>{} << false << "";
        QTest::newRow("dot in a back-slashed folder") << "ver1.0\\readme" << qint64(10) << QList<qint64>{} << false << "";
        QTest::newRow("last dot counts") << "a.b/archive.tar.gz" << qint64(10) << QList<qint64>{} << false << "gz";
    }

    void valuesOfTheEntry()
    {
        QFETCH(QString, path);
        QFETCH(qint64, size);
        QFETCH(QList<qint64>, done);
        UiTestKeepers keepers;
        AbstractDownloadFileInfo file = UiTestRecords::file(path, size, done);
        // The record holds a number and the property an enumeration: 20 has to read as high
        // priority.
        file.priority = 20;
        file.details.edit().type = AbstractDownloadsUi::VideoFile;
        file.flags = AbstractDownloadsUi::FileCreated;
        // Another file stands at index 0, so an object that ignored its index would show the wrong
        // values.
        keepers.add(1, UiTestRecords::withFiles({UiTestRecords::file("first.bin", 1), file}));
        AbstractUiDownloadFileInfo info(keepers.manager(1), 1);
        QTEST(info.finished(), "finished");
        QTEST(info.suffix(), "suffix");
        QCOMPARE(info.path(), path);
        QCOMPARE(info.size(), size);
        QCOMPARE(info.priority(), AbstractDownloadsUi::DownloadPriorityHigh);
        QCOMPARE(info.fileType(), AbstractDownloadsUi::VideoFile);
        QCOMPARE(info.flags(), uint(AbstractDownloadsUi::FileCreated));
    }

    void changesSignalOnlyWhatChanged()
    {
        UiTestKeepers keepers;
        AbstractDownloadPersistentInfo record = UiTestRecords::withFiles({UiTestRecords::file("a/b.iso", 100, {20})});
        keepers.add(1, record);
        AbstractUiDownloadFileInfo info(keepers.manager(1), 0);
        SignalsRecorder emitted(&info);

        // Only the flags differ from the record before, so no other property may signal.
        record.files[0].flags = AbstractDownloadsUi::FileMediaReadyToPlay;
        keepers.update(1, record);
        QCOMPARE(emitted.take(), QList<QByteArray>{"flagsChanged"});

        // 100 of 100 bytes makes the file finished, and .iso to .img changes the suffix together
        // with the path. The expected list fixes the order of the three signals as well.
        record.files[0].sections[0].done = 100;
        record.files[0].path = QStringLiteral("a/b.img");
        keepers.update(1, record);
        QCOMPARE(emitted.take(), (QList<QByteArray>{"finishedChanged", "pathChanged", "suffixChanged"}));
    }

    void badIndexesAndLostRecordsKeepTheValues()
    {
        UiTestKeepers keepers;
        keepers.add(1, UiTestRecords::withFiles({UiTestRecords::file("a.bin", 100, {100})}));
        // The record has one file, so 0 is the only valid index; 3 and -1 test both sides of the
        // range.
        AbstractUiDownloadFileInfo outside(keepers.manager(1), 3);
        AbstractUiDownloadFileInfo negative(keepers.manager(1), -1);
        for (const AbstractUiDownloadFileInfo* info : {&outside, &negative}) {
            QCOMPARE(info->size(), qlonglong(-1));
            QVERIFY(info->path().isEmpty());
            QCOMPARE(info->priority(), AbstractDownloadsUi::DownloadPriorityNormal);
            QVERIFY(!info->finished());
        }
        AbstractUiDownloadFileInfo missing(keepers.manager(42), 0);
        QCOMPARE(missing.size(), qlonglong(-1));

        AbstractUiDownloadFileInfo kept(keepers.manager(1), 0);
        QSignalSpy sizeChanged(&kept, &AbstractUiDownloadFileInfo::sizeChanged);
        // The file is gone from the record, yet the object keeps its last path and size and does
        // not fall back to -1 or signal.
        keepers.update(1, UiTestRecords::withFiles({}));
        QCOMPARE(kept.path(), QStringLiteral("a.bin"));
        QCOMPARE(kept.size(), qlonglong(100));
        QCOMPARE(sizeChanged.count(), 0);
    }

    void writesGoToTheChanger()
    {
        UiTestKeepers keepers;
        keepers.add(1, UiTestRecords::withFiles({UiTestRecords::file("a.txt", 100), UiTestRecords::file("b.txt", 5)}));
        AbstractUiDownloadFileInfo info(keepers.manager(1), 1);
        const auto recorder = keepers.changers->recorder(1);

        // Outer spaces are cut and back slashes turned before the changer is asked, so the call
        // carries C:/dl/a.txt.
        info.setPath(QStringLiteral("  C:\\dl\\a.txt "));
        QCOMPARE(recorder->pathCalls, (QList<RecordingInfoChanger::PathCall>{{1, "C:/dl/a.txt", true}}));
        // Set through the property system, as QML would do it; normal priority reaches the changer
        // as 10.
        QVERIFY(info.setProperty("priority", int(AbstractDownloadsUi::DownloadPriorityNormal)));
        // The same priority the file has is still asked for; the property waits for the record.
        QCOMPARE(recorder->priorityCalls, (QList<RecordingInfoChanger::PriorityCall>{{1, 1, 10}}));
        QCOMPARE(info.path(), QStringLiteral("b.txt"));

        // Without a changer nothing is asked.
        AbstractUiDownloadFileInfo alone(nullptr, 0);
        alone.setPath(QStringLiteral("x"));
        alone.setPriority(AbstractDownloadsUi::DownloadPriorityLow);
        // The two calls are the path and the priority from above; the object without a changer
        // added none.
        QCOMPARE(recorder->callsCount(), 2);
    }

    void progressMapOfTheFile()
    {
        UiTestKeepers keepers;
        keepers.add(1, UiTestRecords::withFiles({UiTestRecords::file("a.bin", 100), UiTestRecords::file("b.bin", 100, {50})}));
        AbstractUiDownloadFileInfo info(keepers.manager(1), 1);
        // Two cells over 100 bytes give 50 bytes each. With 50 bytes done the first cell is full
        // and the second empty. The map has no parent, so the caller must delete it.
        std::unique_ptr<QObject> object(info.progressMap(2));
        auto* map = qobject_cast<AbstractUiDownloadProgressMap*>(object.get());
        QVERIFY(map);
        QVERIFY(!map->parent());
        QCOMPARE(map->map(), (QList<bool>{true, false}));
    }

};

QTEST_MAIN(TstUiDownloadFileInfo)
#include "tst_uidownloadfileinfo.moc"
