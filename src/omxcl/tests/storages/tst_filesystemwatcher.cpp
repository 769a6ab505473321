/*
 * Tests folder watching at two levels. The Linux watcher runs against real folders in a temporary
 * directory: files are touched, and the spies check which watched folder is reported and when the
 * poll timers rest. The sharing layer above it runs on a recording back end, whose log shows which
 * registrations are made, merged and dropped. Changes and removals arrive as signals, partly
 * through the event loop, so the tests wait on spies or retry, and clear the spies between steps.
 */
#include "qt/misc/linuxfilesystemwatcher.h"
#include "qt/misc/qteasyfilesystemwatcher.h"
#include "qt/misc/qtforbiddenstoragesmanager.h"
#include "qt/misc/qtmountedstorageslimitedprovider.h"
#include "qt/misc/qtstoragesmonitor.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>

// Records registrations; covers subtrees like the real back end.
class RecordingWatcher : public AbstractFileSystemWatcher
{
public:
    bool watchesSubfolders() const override { return true; }
    bool limitsWatchedPaths() const override { return false; }
    // "+" marks a registration and "-" a removal, so the log gives both in one order.
    void addPath(QString path) override { log << "+" + path; }
    void addPaths(QStringList paths) override { for (const auto& p : paths) addPath(p); }
    // With confirmRemovals set, the confirmation is emitted before this call returns; otherwise
    // the test emits pathRemoved itself, later.
    void removePath(QString path) override
    {
        log << "-" + path;
        if (confirmRemovals)
            emit pathRemoved(path);
    }
    void removePaths(QStringList paths) override { for (const auto& p : paths) removePath(p); }
    QStringList log;
    bool confirmRemovals = true;
};

class TestFileSystemWatcher : public QObject
{
    Q_OBJECT

    static bool touch(const QString& path)
    {
        // Opening for writing creates the file or empties an existing one; it is closed again on
        // return.
        QFile f(path);
        return f.open(QIODevice::WriteOnly);
    }

private slots:
    void commonParentFolder_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("excludeRoot");
        QTest::addColumn<QString>("common");
        const QString t = QDir::tempPath(); // one storage
        // The trailing slash of the second path must not appear in the result.
        QTest::newRow("same") << t + "/a" << t + "/a/" << true << t + "/a";
        QTest::newRow("inside") << t + "/a/b" << t + "/a" << true << t + "/a";
        QTest::newRow("contains") << t + "/a" << t + "/a/b/c" << true << t + "/a";
        QTest::newRow("siblings") << t + "/a/bx" << t + "/a/by" << true << t + "/a";
        QTest::newRow("deeper siblings") << t + "/a/b/x" << t + "/a/b/y" << true << t + "/a/b";
        // Whole components: data2 is not inside data.
        QTest::newRow("name prefix") << t + "/data" << t + "/data2" << true << t;
        // Paths are compared case-sensitively, so "a" and "A" share only the parent.
        QTest::newRow("case counts") << t + "/a" << t + "/A/b" << true << t;
        // The same two paths give an empty string with excludeRoot, and "/" without it in the next
        // row.
        QTest::newRow("only the root") << "/xq1/1" << "/yq2/2" << true << "";
        QTest::newRow("root allowed") << "/xq1/1" << "/yq2/2" << false << "/";
    }

    void commonParentFolder()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, excludeRoot);
        QFETCH(QString, common);
        // The "/xq1" rows expect a result at the root of the storage, which these paths share with
        // the temporary folder only if that is on "/" too.
        if (QStorageInfo(QDir::tempPath()).rootPath() != QStringLiteral("/") && a.startsWith("/xq"))
            QSKIP("the temp folder is not on the root storage");
        LinuxFileSystemWatcher watcher;
        QCOMPARE(watcher.commonParentFolder(a, b, excludeRoot), common);
    }

    void differentStoragesHaveNoCommonFolder()
    {
        const QStorageInfo shm("/dev/shm");
        // An absent /dev/shm resolves to no storage of its own, and the test needs two distinct
        // ones.
        if (!shm.isValid() || shm.rootPath() == QStorageInfo(QDir::tempPath()).rootPath())
            QSKIP("no second file system");
        LinuxFileSystemWatcher watcher;
        // Even with the root allowed, "/" is not offered as the common folder of two storages.
        QCOMPARE(watcher.commonParentFolder(QDir::tempPath() + "/a", "/dev/shm/a", false), QString());
    }

    void reportsChangesDeepInTheTreeOnly()
    {
        QTemporaryDir dir;
        // The sibling's name begins with the watched one's: still a folder of its own.
        const QString watched = dir.filePath("watched"), sibling = dir.filePath("watched2");
        QVERIFY(QDir().mkpath(watched + "/one"));
        QVERIFY(QDir().mkpath(sibling));
        LinuxFileSystemWatcher watcher;
        watcher.setPollInterval(10);
        QSignalSpy changed(&watcher, &AbstractFileSystemWatcher::changed);
        QSignalSpy removed(&watcher, &AbstractFileSystemWatcher::pathRemoved);
        watcher.addPath(watched);
        // Adding a path twice keeps one entry, as the list compared below shows.
        watcher.addPath(watched);
        watcher.addPath(watched + "3"); // missing: not watched
        watcher.addPath(watched + "/one"); // covered already
        QCOMPARE(watcher.watchedPaths(), QStringList{watched});
        watcher.addPath(sibling); // not covered by "watched"
        QCOMPARE(watcher.watchedPaths(), (QStringList{watched, sibling}));
        // Nothing happened: no timer wakes the thread.
        const auto timers = watcher.findChildren<QTimer*>();
        const auto armed = [&] {
            return std::any_of(timers.cbegin(), timers.cend(), [](const QTimer* t) { return t->isActive(); });
        };
        QVERIFY(!armed());

        QVERIFY(touch(sibling + "/elsewhere.txt"));
        QVERIFY(changed.wait(2000));
        // Three poll intervals of 10 leave time for the timer to stop after the change has been
        // reported.
        QTest::qWait(30);
        QVERIFY(!armed());
        for (const auto& c : std::as_const(changed)) // a change in the sibling is not ours
            QCOMPARE(c.at(0).toString(), sibling);
        // From here a single folder is watched, so the exact signal counts below belong to it
        // alone.
        watcher.removePath(sibling);
        changed.clear();
        removed.clear();

        QVERIFY(touch(watched + "/one/deep.bin")); // two levels down
        QVERIFY(changed.wait(2000));
        QCOMPARE(changed.size(), 1);
        // The signal carries the watched folder, not the file that changed two levels below it.
        QCOMPARE(changed.at(0).at(0).toString(), watched);

        // A folder made after the watch began is watched too.
        QVERIFY(QDir().mkpath(watched + "/one/two"));
        // Waiting for the report of the new folder before touching a file in it keeps the two
        // changes apart.
        QVERIFY(changed.wait(2000));
        changed.clear();
        QVERIFY(touch(watched + "/one/two/new.bin"));
        QVERIFY(changed.wait(2000));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toString(), watched);

        // Removing a path that was never watched confirms nothing.
        watcher.removePath(dir.filePath("never"));
        QCOMPARE(removed.size(), 0);
        watcher.removePath(watched);
        // No event loop has run since removePath, so the confirmation must come from within the
        // call.
        QCOMPARE(removed.size(), 1);
        changed.clear();
        QVERIFY(touch(watched + "/after.bin"));
        // Six poll intervals in which a leftover watch would have reported after.bin.
        QTest::qWait(60);
        QCOMPARE(changed.size(), 0);
    }

    void watchEndsWhenTheFolderGoes()
    {
        QTemporaryDir dir;
        const QString watched = dir.filePath("w");
        QVERIFY(QDir().mkpath(watched));
        LinuxFileSystemWatcher watcher;
        watcher.setPollInterval(10);
        QSignalSpy changed(&watcher, &AbstractFileSystemWatcher::changed);
        QSignalSpy removed(&watcher, &AbstractFileSystemWatcher::pathRemoved);
        watcher.addPath(watched);
        // This deletes the watched folder itself, not just what is in it.
        QVERIFY(QDir(watched).removeRecursively());
        QTRY_COMPARE(removed.size(), 1);
        QTRY_VERIFY(!changed.isEmpty()); // looked at once more
        QVERIFY(watcher.watchedPaths().isEmpty());
    }

    void easyWatcherSharesAndCounts()
    {
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath("a/b")));
        QVERIFY(QDir().mkpath(dir.filePath("a/c")));
        // The log is compared as text, so links in the temporary path have to be resolved first.
        const QString a = QDir(dir.filePath("a")).canonicalPath();
        auto provider = QSharedPointer<QtMountedStoragesLimitedProvider>::create();
        auto storages = QSharedPointer<QtStoragesMonitor>::create(provider);
        auto forbidden = QSharedPointer<QtForbiddenStoragesManager>::create();
        auto* backend = new RecordingWatcher;
        QtEasyFileSystemWatcher watcher(backend, storages, forbidden);
        QSignalSpy watching(&watcher, &QtEasyFileSystemWatcher::watchingStorage);
        QSignalSpy changed(&watcher, &QtEasyFileSystemWatcher::changed);

        // An empty path has no storage to watch, so the answer is -1.
        QCOMPARE(watcher.watch(QString()), -1);
        const int id = watcher.watch(a + "/b");
        QVERIFY(id != -1);
        QTRY_COMPARE(backend->log, QStringList{"+" + a + "/b"});
        QCOMPARE(watching.size(), 1);
        // Its users look once the watch is on: what came before it began is not lost.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toString(), a + "/b");
        QVERIFY(watcher.isWatchingStorage(id));

        // Both folders are on one storage, hence the same id. Their common parent replaces the
        // first registration: "-a/b" comes first, then "+a", and the single entry counts two
        // users.
        QCOMPARE(watcher.watch(a + "/c"), id);
        QCOMPARE(backend->log, (QStringList{"+" + a + "/b", "-" + a + "/b", "+" + a}));
        QCOMPARE(watcher.watchedPaths().size(), 1);
        QCOMPARE(watcher.watchedPaths().at(0).refCount, 2);

        // The paths given back are those asked for, not the merged one. The count goes from 2 to 1
        // and the parent stays registered; the second unwatch drops it.
        watcher.unwatch(id, a + "/b");
        QCOMPARE(watcher.watchedPaths().size(), 1);
        watcher.unwatch(id, a + "/c");
        QVERIFY(watcher.watchedPaths().isEmpty());
        QCOMPARE(backend->log.last(), "-" + a);
        QTRY_VERIFY(!watcher.isWatchingStorage(id));

        // Forbidden: removed at the next update; the storage counts until the removal is confirmed.
        backend->confirmRemovals = false;
        watcher.watch(a);
        QTRY_VERIFY(watcher.isWatchingStorage(id));
        forbidden->forbidStorage(id, true);
        QCOMPARE(backend->log.last(), "-" + a);
        QVERIFY(watcher.isWatchingStorage(id));
        // Plays the back end's late confirmation, which alone ends the watch on the storage.
        emit backend->pathRemoved(a);
        QTRY_VERIFY(!watcher.isWatchingStorage(id));
        // Lifting the ban registers the path again without another call of watch, so the request
        // outlived the ban.
        forbidden->forbidStorage(id, false);
        QCOMPARE(backend->log.last(), "+" + a);
    }
};

QTEST_GUILESS_MAIN(TestFileSystemWatcher)
#include "tst_filesystemwatcher.moc"
