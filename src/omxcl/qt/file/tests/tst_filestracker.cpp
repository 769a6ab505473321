/*
 * Checks two trackers that report which files with a given suffix came and went in a folder. The
 * plain one compares names only when refresh() is called and reports at once. The advanced one
 * scans and watches by itself, follows mounts and keeps its last known names in a store, so its
 * tests change real files and wait for the signal or the stored snapshot. Before a file is written
 * that the watch should notice, wait for watches(); to show that nothing is reported, let
 * settleTrackerReports() pass first.
 */
#include "filetestsupport.h"
#include "foldertrackerservices.h"
#include "qtadvancedfilestracker.h"
#include "qtfileopsthreadsmanager.h"
#include "qtfilestracker.h"

#include <QDir>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using Names = QSet<QString>;

namespace {
// The rig reads the store under the same key that it gives to the tracker, so the tests see
// exactly what the tracker wrote.
const QString TrackerKey = QStringLiteral("folderWithTorrents");

// A tracker of the test's folder over those services.
struct TrackerRig : FolderTrackerServices
{
    std::unique_ptr<QtAdvancedFilesTracker> tracker(const QString& path)
    {
        return std::make_unique<QtAdvancedFilesTracker>(path, QStringLiteral("torrent"), misc, TrackerKey, fileOps,
                                                        watcher, storages);
    }

    QVariantMap snapshot() const { return misc->read(TrackerKey).toMap(); }
    // Compares the names as sets, since their stored order does not matter, but the path must be
    // equal to the letter.
    bool snapshotHolds(const QString& path, const Names& names) const
    {
        const QVariantMap map = snapshot();
        const QStringList files = map.value("files").toStringList();
        return map.value("path").toString() == path && Names(files.begin(), files.end()) == names;
    }
    // Registered and given to the back end, which the watcher does a moment
    // after the registration: a file written before that is seen by nobody.
    bool watches(const QString& path) const
    {
        // The watched paths are compared in canonical form, with links resolved. For a folder that
        // does not exist this is empty.
        const QString folder = QDir(path).canonicalPath();
        for (const auto& w : watcher->watchedPaths()) {
            if (w.path == folder && w.refCount > 0 && w.watching)
                return true;
        }
        return false;
    }
};

// Queued reports of a scan that ran have all arrived.
void settleTrackerReports()
{
    // Keeps the event loop running, so queued signals are delivered. QTRY macros cannot replace it
    // where the expected result is no signal, as they would succeed at once.
    QTest::qWait(50);
}
}

class TestFilesTracker : public QObject
{
    Q_OBJECT
private slots:
    void reportsChanges()
    {
        QTemporaryDir dir;
        filetest::writeFile(dir.filePath("a.torrent"), "a");
        filetest::writeFile(dir.filePath("B.TORRENT"), "b");
        filetest::writeFile(dir.filePath("c.txt"), "c");

        // With true as the last argument the given names count as reported already, so a refresh
        // that finds the same names stays silent. With false, as below, the first refresh reports
        // in any case.
        QtFilesTracker known(dir.path(), "torrent", {"a.torrent", "B.TORRENT"}, true);
        QSignalSpy knownChanged(&known, &QtFilesTracker::changed);
        known.refresh();
        QCOMPARE(knownChanged.size(), 0);

        QtFilesTracker tracker(dir.path(), "torrent", {"a.torrent", "B.TORRENT"}, false);
        QSignalSpy state(&tracker, &QtFilesTracker::stateChanged);
        QSignalSpy changed(&tracker, &QtFilesTracker::changed);
        tracker.refresh(); // first report even without changes
        QCOMPARE(changed.size(), 1);
        // Argument 1 holds the names added and argument 2 the names removed.
        QCOMPARE(changed.at(0).at(1).value<Names>(), Names());
        // The suffix matches in any case, so B.TORRENT is included and c.txt is not.
        QCOMPARE(state.at(0).at(0).value<Names>(), (Names{"a.torrent", "B.TORRENT"}));

        QFile::rename(dir.filePath("a.torrent"), dir.filePath("A.torrent")); // case counts
        filetest::writeFile(dir.filePath("d.torrent"), "d");
        tracker.refresh();
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed.at(1).at(1).value<Names>(), (Names{"A.torrent", "d.torrent"}));
        // A rename shows up as one name removed and another added, even when only the case
        // differs.
        QCOMPARE(changed.at(1).at(2).value<Names>(), Names{"a.torrent"});

        tracker.refresh();
        QCOMPARE(changed.size(), 2);

        QVERIFY(QDir(dir.path()).removeRecursively());
        tracker.refresh(); // a missing folder changes nothing
        QCOMPARE(changed.size(), 2);
    }

    void advancedTrackerReportsOnlyArrivalsAcrossRestarts()
    {
        TrackerRig rig;
        const QString folder = rig.dir.filePath("watched");
        QVERIFY(QDir().mkpath(folder));
        filetest::writeFile(folder + "/a.torrent", "a");
        {
            // The end of this block destroys the tracker, which gives up its watch, while the
            // store keeps the snapshot.
            auto tracker = rig.tracker(folder);
            QSignalSpy changed(tracker.get(), &QtAbstractFilesTracker::changed);
            QTRY_VERIFY(rig.snapshotHolds(folder, {"a.torrent"})); // present at the first tracking: a baseline
            settleTrackerReports();
            QCOMPARE(changed.size(), 0);
            QTRY_VERIFY(rig.watches(folder));

            QVERIFY(QFile::copy(folder + "/a.torrent", folder + "/b.torrent"));
            QTRY_COMPARE(changed.size(), 1);
            QCOMPARE(changed.at(0).at(0).toString(), folder);
            QCOMPARE(changed.at(0).at(1).value<Names>(), Names{"b.torrent"});
            QCOMPARE(changed.at(0).at(2).value<Names>(), Names());
            // Checked without waiting: by the time a change is reported, the snapshot already
            // includes it.
            QVERIFY(rig.snapshotHolds(folder, {"a.torrent", "b.torrent"}));
        }
        QVERIFY(!rig.watches(folder));

        // While the program is not running.
        filetest::writeFile(folder + "/c.torrent", "c");
        QVERIFY(QFile::remove(folder + "/a.torrent"));
        rig.reopenStore();
        auto tracker = rig.tracker(folder + "/"); // the same folder
        QSignalSpy changed(tracker.get(), &QtAbstractFilesTracker::changed);
        QTRY_COMPARE(changed.size(), 1);
        // The snapshot holds a and b, the disk now b and c. So c is new, a is gone and b is not
        // mentioned.
        QCOMPARE(changed.at(0).at(1).value<Names>(), Names{"c.torrent"});
        QCOMPARE(changed.at(0).at(2).value<Names>(), Names{"a.torrent"});
    }

    void advancedTrackerTakesADamagedOrForeignSnapshotForNone_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("usable");
        // Stands for the folder, whose real path is known only when the test runs.
        const QString folder = QStringLiteral("@FOLDER@");
        QTest::newRow("ours") << QVariant(QVariantMap{{"path", folder}, {"files", QStringList{"old.torrent"}}}) << true;
        // The same names in the other list type that a QVariant can hold have to be accepted as
        // well.
        QTest::newRow("ours, files as a variant list")
            << QVariant(QVariantMap{{"path", folder}, {"files", QVariantList{"old.torrent"}}}) << true;
        QTest::newRow("not a map") << QVariant(QStringLiteral("garbage")) << false;
        QTest::newRow("files not a list") << QVariant(QVariantMap{{"path", folder}, {"files", 7}}) << false;
        QTest::newRow("a list of numbers") << QVariant(QVariantMap{{"path", folder}, {"files", QVariantList{1, 2}}})
                                          << false;
        // The empty file list makes a mistake visible: if this snapshot were accepted, both files
        // on disk would be reported as new.
        QTest::newRow("another folder") << QVariant(QVariantMap{{"path", "/elsewhere"}, {"files", QStringList{}}})
                                        << false;
        QTest::newRow("differs in case") << QVariant(QVariantMap{{"path", "@UPPER@"}, {"files", QStringList{}}})
                                         << false;
    }

    void advancedTrackerTakesADamagedOrForeignSnapshotForNone()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, usable);
        TrackerRig rig;
        const QString folder = rig.dir.filePath("watched");
        QVERIFY(QDir().mkpath(folder));
        filetest::writeFile(folder + "/old.torrent", "o");
        filetest::writeFile(folder + "/new.torrent", "n");
        // The plain string gives an empty map here, and is therefore written unchanged below.
        QVariantMap map = stored.toMap();
        if (map.value("path") == "@FOLDER@")
            map["path"] = folder;
        else if (map.value("path") == "@UPPER@")
            map["path"] = rig.dir.filePath("WATCHED");
        QVERIFY(rig.misc->write(TrackerKey, map.isEmpty() ? stored : QVariant(map)));

        auto tracker = rig.tracker(folder);
        QSignalSpy changed(tracker.get(), &QtAbstractFilesTracker::changed);
        // Whatever was stored before, the first scan replaces it with the names on disk.
        QTRY_VERIFY(rig.snapshotHolds(folder, {"old.torrent", "new.torrent"}));
        settleTrackerReports();
        if (usable) {
            QCOMPARE(changed.size(), 1);
            // old.torrent is known from the snapshot, so only the other file is new.
            QCOMPARE(changed.at(0).at(1).value<Names>(), Names{"new.torrent"});
        } else {
            QCOMPARE(changed.size(), 0);
        }
    }

    void advancedTrackerChangePath()
    {
        TrackerRig rig;
        const QString folder = rig.dir.filePath("watched");
        const QString upper = rig.dir.filePath("WATCHED");
        QVERIFY(QDir().mkpath(folder));
        // Needs a file system that tells case apart, or both names would lead to one folder.
        QVERIFY(QDir().mkpath(upper));
        filetest::writeFile(folder + "/a.torrent", "a");
        filetest::writeFile(upper + "/u.torrent", "u");
        auto tracker = rig.tracker(folder);
        QSignalSpy changed(tracker.get(), &QtAbstractFilesTracker::changed);
        QTRY_VERIFY(rig.snapshotHolds(folder, {"a.torrent"}));

        tracker->changePath(folder + "/"); // the same folder: the snapshot stays
        QVERIFY(rig.snapshotHolds(folder, {"a.torrent"}));

        // Case counts here: another folder, tracked from a fresh baseline.
        tracker->changePath(upper);
        QCOMPARE(tracker->path(), upper);
        QTRY_VERIFY(rig.snapshotHolds(upper, {"u.torrent"}));
        // Wait for the watch before writing v.torrent, or its arrival could go unnoticed.
        QTRY_VERIFY(rig.watches(upper));
        QVERIFY(!rig.watches(folder));
        // Written before v.torrent, so a report for the old folder would show up in the count or
        // the path checked below.
        filetest::writeFile(folder + "/ignored.torrent", "i"); // no longer ours
        filetest::writeFile(upper + "/v.torrent", "v");
        QTRY_COMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toString(), upper);
        QCOMPARE(changed.at(0).at(1).value<Names>(), Names{"v.torrent"});

        // From another thread: re-posted to the tracker's.
        QThread other;
        QObject inOther;
        inOther.moveToThread(&other);
        other.start();
        // Returns only after the call has run in the other thread, so the next check cannot come
        // too early.
        QMetaObject::invokeMethod(&inOther, [&] { tracker->changePath(QString()); }, Qt::BlockingQueuedConnection);
        // The re-posted call needs this thread's event loop, which has not run since. The
        // QTRY_VERIFY below lets it in.
        QCOMPARE(tracker->path(), upper); // not changed in the caller's thread
        other.quit();
        other.wait();
        QTRY_VERIFY(tracker->path().isEmpty());
        // An empty path ends the tracking and removes the stored snapshot with it.
        QVERIFY(!rig.misc->read(TrackerKey).isValid());
        QVERIFY(!rig.watches(upper));
        filetest::writeFile(upper + "/w.torrent", "w");
        settleTrackerReports();
        QCOMPARE(changed.size(), 1);
    }

    void advancedTrackerFollowsMounts()
    {
        TrackerRig rig;
        const QString folder = rig.dir.filePath("later");
        auto tracker = rig.tracker(folder); // missing: tracked without a watch
        QSignalSpy changed(tracker.get(), &QtAbstractFilesTracker::changed);
        settleTrackerReports();
        QVERIFY(rig.watcher->watchedPaths().isEmpty());
        // No empty baseline is stored for a missing folder. With one, a.torrent would later be
        // reported as an arrival.
        QVERIFY(!rig.misc->read(TrackerKey).isValid());

        QVERIFY(QDir().mkpath(folder));
        filetest::writeFile(folder + "/a.torrent", "a");
        const QList<QStorageInfo> mounted = rig.provider->volumes;
        // The volume has to disappear first, because only its return counts as a mount.
        rig.provider->volumes.clear();
        rig.provider->refresh();
        rig.provider->volumes = mounted;
        rig.provider->refresh(); // mounted: watched now, and the first scan is a baseline
        QTRY_VERIFY(rig.snapshotHolds(folder, {"a.torrent"}));
        QTRY_VERIFY(rig.watches(folder));
        settleTrackerReports();
        QCOMPARE(changed.size(), 0);

        // Looked up while the volume is still listed, to be used after it is gone.
        const int storageId = rig.storages->findStorageId(folder);
        QVERIFY(rig.watcher->isWatchingStorage(storageId));
        rig.provider->volumes.clear();
        rig.provider->refresh();
        QTRY_VERIFY(!rig.watcher->isWatchingStorage(storageId));
        // Only the provider's list was emptied. The folder is still on disk, so the write succeeds
        // with nobody watching.
        filetest::writeFile(folder + "/b.torrent", "b"); // while unmounted
        settleTrackerReports();
        QCOMPARE(changed.size(), 0);

        rig.provider->volumes = mounted;
        rig.provider->refresh(); // rescanned at the mount
        QTRY_COMPARE(changed.size(), 1);
        // The snapshot from before the unmount was kept, so the scan compares with a.torrent and
        // finds only b.torrent new.
        QCOMPARE(changed.at(0).at(1).value<Names>(), Names{"b.torrent"});
        filetest::writeFile(folder + "/c.torrent", "c"); // and watched again
        QTRY_COMPARE(changed.size(), 2);
        QCOMPARE(changed.at(1).at(1).value<Names>(), Names{"c.torrent"});
    }
};

QTEST_GUILESS_MAIN(TestFilesTracker)
#include "tst_filestracker.moc"
