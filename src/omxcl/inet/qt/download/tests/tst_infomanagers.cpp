/*
 * Checks that managers bound to one download id signal only for that id, and pins the path,
 * missing-file and preview rules of a download record. The manager tests attach signal spies
 * first, then change a shared keeper or a stand-alone record and count infoChanged. The record
 * tests build their input with one folder-record helper, adjust the fields under test and compare
 * what the path and media functions return. Only the missing-files test creates files, in a
 * temporary folder; the "/dl" folder of the others is never created here.
 */
#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/downloadpersistentinfopaths.h"
#include "inet/qt/download/manager/abstractdownloadpersistentinfomanager.h"
#include "inet/qt/download/manager/abstractdownloadruntimeinfomanager.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/alonedownloadinfochanger.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The names become the files' paths in the given order, so index 0 in a test is the first name.
// Other fields keep their defaults; tests that need sizes, flags or priorities set them
// afterwards.
AbstractDownloadPersistentInfo infoMgrFolderRecord(const QString& folder, const QStringList& names)
{
    AbstractDownloadPersistentInfo info;
    info.destination.type = DdtFolder;
    info.destination.path = folder;
    for (const QString& name : names) {
        AbstractDownloadFileInfo file;
        file.path = name;
        info.files.append(file);
    }
    return info;
}

} // namespace

class TestInfoManagers : public QObject
{
    Q_OBJECT
private slots:
    // A manager of an id the keeper lacks has nothing and never signals; the
    // keeper's own id signals only for its changes.
    void persistentManagerFollowsItsIdOnly()
    {
        auto keeper = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
        keeper->add(1, AbstractDownloadPersistentInfo());
        keeper->add(2, AbstractDownloadPersistentInfo());

        AbstractDownloadPersistentInfoManager missing(7, keeper, nullptr);
        QVERIFY(missing.infoRef().isNull());
        QVERIFY(!missing.changer());
        AbstractDownloadPersistentInfoManager one(1, keeper, nullptr);
        QVERIFY(!one.infoRef().isNull());
        // A reference taken from the keeper is read-only, unlike the one that the stand-alone test
        // puts together with readOnly set to false.
        QVERIFY(one.infoRef().readOnly);

        QSignalSpy missingSpy(&missing, &AbstractDownloadPersistentInfoManager::infoChanged);
        QSignalSpy oneSpy(&one, &AbstractDownloadPersistentInfoManager::infoChanged);
        keeper->notifyChangedOutside({2}, false);
        // Id 7 enters the keeper after its manager was built. The manager stays silent even when 7
        // is then reported as changed, so a manager has to be created after its record to follow
        // it.
        keeper->add(7, AbstractDownloadPersistentInfo());
        keeper->notifyChangedOutside({7}, false);
        QCOMPARE(oneSpy.count(), 0);
        QCOMPARE(missingSpy.count(), 0);
        // Id 1 is neither alone nor first in the list; it still gives one signal, not one for each
        // listed id.
        keeper->notifyChangedOutside({2, 1}, false);
        QCOMPARE(oneSpy.count(), 1);
        QCOMPARE(missingSpy.count(), 0);
    }

    // A stand-alone record: the changer's edit lands in the record and signals.
    void standAloneManagerSignalsThroughItsChanger()
    {
        // The reference is put together by hand from a record, a lock and the write permission.
        // The changer and the manager share both pointers, so an edit made through one is read
        // through the other with no keeper involved.
        AbstractDownloadsInfosKeeper::InfoRef ref;
        ref.infoPtr = QSharedPointer<AbstractDownloadPersistentInfo>::create();
        ref.lockPtr = QSharedPointer<QReadWriteLock>::create();
        ref.readOnly = false;
        auto changer = QSharedPointer<AloneDownloadInfoChanger>::create(ref, nullptr);
        AbstractDownloadPersistentInfoManager manager(ref, changer, 5);
        QSignalSpy spy(&manager, &AbstractDownloadPersistentInfoManager::infoChanged);
        AbstractDownloadPersistentInfo edit;
        edit.title = QStringLiteral("edited");
        manager.changer()->updateWith(edit, AbstractDownloadPersistentInfo::Title);
        // The macro runs the event loop until the count is 1, so the test holds for a direct and
        // for a queued signal.
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(manager.infoRef().info()->title, QStringLiteral("edited"));
    }

    // An id without run-time info reads as flags 0. Setting the info of id 1 reaches its own
    // manager only, while a reset reaches both, even the one whose id never had info; hence the
    // final counts of 2 and 1.
    void runTimeManagerSignals()
    {
        auto keeper = QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
        AbstractDownloadRunTimeInfoManager one(1, keeper);
        AbstractDownloadRunTimeInfoManager other(2, keeper);
        QSignalSpy oneSpy(&one, &AbstractDownloadRunTimeInfoManager::infoChanged);
        QSignalSpy otherSpy(&other, &AbstractDownloadRunTimeInfoManager::infoChanged);
        AbstractDownloadRunTimeInfo info;
        info.flags = AbstractDownloadRunTimeInfo::FlagMissingFiles;
        keeper->setInfo(1, info);
        QCOMPARE(oneSpy.count(), 1);
        QCOMPARE(otherSpy.count(), 0);
        QCOMPARE(one.info().flags, AbstractDownloadRunTimeInfo::FlagMissingFiles);
        QCOMPARE(other.info().flags, quint64(0));
        keeper->reset({});
        QCOMPARE(oneSpy.count(), 2);
        QCOMPARE(otherSpy.count(), 1);
    }

    void topLevelPaths_data()
    {
        QTest::addColumn<int>("destinationType");
        QTest::addColumn<quint64>("flags");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("expected");
        // a/x and a/y share their first component, so /dl/a is listed once, and the result keeps
        // the order of the files.
        QTest::addRow("a/x a/y b") << int(DdtFolder) << quint64(0) << QStringList{"a/x", "a/y", "b"}
                                   << QStringList{"/dl/a", "/dl/b"};
        QTest::addRow("leading slash") << int(DdtFolder) << quint64(0) << QStringList{"/a/x", "c"}
                                       << QStringList{"/dl/a", "/dl/c"};
        // A single file gives its full path, /dl/d/f.bin, and not its top folder /dl/d.
        QTest::addRow("one file") << int(DdtFolder) << quint64(0) << QStringList{"d/f.bin"}
                                  << QStringList{"/dl/d/f.bin"};
        QTest::addRow("no files") << int(DdtFolder) << quint64(0) << QStringList{} << QStringList{};
        // With 0x4000 in the flags the destination folder itself is the only result, in place of
        // /dl/a and /dl/b.
        QTest::addRow("own folder") << int(DdtFolder) << quint64(0x4000) << QStringList{"a", "b"}
                                    << QStringList{"/dl"};
        QTest::addRow("not a folder") << int(DdtMemory) << quint64(0) << QStringList{"a", "b"} << QStringList{};
    }
    void topLevelPaths()
    {
        QFETCH(int, destinationType);
        QFETCH(quint64, flags);
        QFETCH(QStringList, names);
        QFETCH(QStringList, expected);
        AbstractDownloadPersistentInfo info = infoMgrFolderRecord("/dl", names);
        // The helper always sets DdtFolder; the row's type replaces it here, which is how the
        // DdtMemory row reaches the function.
        info.destination.type = destinationType;
        info.flags = flags;
        QCOMPARE(downloadTopLevelPaths(info), expected);
    }

    void pathToOpen()
    {
        AbstractDownloadPersistentInfo info = infoMgrFolderRecord("/dl", {"a/x", "b/y"});
        for (auto& file : info.files)
            file.priority = 0;
        // Nothing selected: the folder.
        QCOMPARE(downloadPathToOpen(info), QStringLiteral("/dl"));
        // Only b/y is selected now, so its top-level item /dl/b is opened. An explicit index
        // overrides the selection: 0 gives the full path /dl/a/x though that file's priority is 0,
        // and 5, past the two files, gives an empty string.
        info.files[1].priority = 10;
        QCOMPARE(downloadPathToOpen(info), QStringLiteral("/dl/b"));
        QCOMPARE(downloadPathToOpen(info, 0), QStringLiteral("/dl/a/x"));
        QCOMPARE(downloadPathToOpen(info, 5), QString());
        QCOMPARE(downloadPathToOpen(infoMgrFolderRecord("/dl", {"only"})), QStringLiteral("/dl/only"));
        QCOMPARE(downloadPathToOpen(infoMgrFolderRecord("/dl/", {})), QStringLiteral("/dl/"));
        // The name \w\z starts with a backslash and adds nothing to the result, which stays the
        // destination with its closing slash.
        QCOMPARE(downloadTopLevelItemPath(infoMgrFolderRecord("/dl/", {"\\w\\z"}), 0), QStringLiteral("/dl/"));
    }

    void allCreatedFilesMissing()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        AbstractDownloadPersistentInfo info = infoMgrFolderRecord(dir.path(), {"one.bin", "two.bin"});
        // No created file: false.
        QVERIFY(!info.allCreatedFilesMissing());
        info.files[0].flags = AbstractDownloadFileInfo::FileCreated;
        info.files[1].flags = AbstractDownloadFileInfo::FileCreated;
        // A file with a temporary path is looked for under that name: creating two.bin.part is
        // enough to turn the answer to false while two.bin itself stays absent.
        info.files[1].tmpPath = QStringLiteral("two.bin.part");
        QVERIFY(info.allCreatedFilesMissing());
        QFile part(QDir(dir.path()).filePath("two.bin.part"));
        // Opening for writing creates an empty file; its existence counts, not its size.
        QVERIFY(part.open(QIODevice::WriteOnly));
        part.close();
        QVERIFY(!info.allCreatedFilesMissing());
        QVERIFY(part.remove());
        QVERIFY(info.allCreatedFilesMissing());
        info.destination.type = DdtMemory;
        QVERIFY(!info.allCreatedFilesMissing());
    }

    void previewableMedia_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("minimum");
        QTest::addColumn<bool>("previewable");
        QTest::addColumn<bool>("largeEnough");
        QTest::addRow(".mp3") << ".mp3" << qint64(10) << qint64(0) << false << false;
        QTest::addRow("clip.Mp4") << "clip.Mp4" << qint64(10) << qint64(0) << true << true;
        // The dot has to be in the last path component; the one in the folder name a.b makes no
        // extension.
        QTest::addRow("folder dot") << "a.b/clip" << qint64(10) << qint64(0) << false << false;
        QTest::addRow("no dot") << "mp4" << qint64(10) << qint64(0) << false << false;
        QTest::addRow("txt") << "notes.txt" << qint64(10) << qint64(0) << false << false;
        // 0 is a known size and meets a minimum of 0. A size of -1 fails even that minimum,
        // although the file stays previewable by its name.
        QTest::addRow("size 0") << "a.wmv" << qint64(0) << qint64(0) << true << true;
        QTest::addRow("size unknown") << "a.mkv" << qint64(-1) << qint64(0) << true << false;
        QTest::addRow("too small") << "a.mkv" << qint64(99) << qint64(100) << true << false;
    }
    void previewableMedia()
    {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(qint64, minimum);
        QFETCH(bool, previewable);
        QFETCH(bool, largeEnough);
        AbstractDownloadPersistentInfo info = infoMgrFolderRecord("/dl", {name});
        info.files[0].size = size;
        QCOMPARE(info.files[0].isPreviewableMediaFile(), previewable);
        QCOMPARE(info.hasLargeEnoughPreviewableMediaFile(minimum), largeEnough);
    }
};

QTEST_GUILESS_MAIN(TestInfoManagers)
#include "tst_infomanagers.moc"
