/*
 * Tests how mounted storages are found, numbered and followed, and how downloads are matched to
 * them. A fake provider holds the volume list; the monitor turns it into ids, and managers built
 * on the monitor keep device registrations and the storage id of each download current. Tests
 * change the volumes or the download records, trigger a refresh or rely on the keepers' signals,
 * then compare ids. Mount events are checked with real mounts in a child process, and cases that
 * need /dev/shm or such rights are skipped where those are missing.
 */
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "qt/misc/downloadsruntimestoragesmanager.h"
#include "qt/misc/qtforbiddenstoragesmanager.h"
#include "qt/misc/qtlinuxregisterdevicenotificationsmanager.h"
#include "qt/misc/qtmountedstorageslimitedprovider.h"
#include "qt/misc/qtmountedstoragesrefresher.h"
#include "qt/misc/qtstoragesmonitor.h"
#include "qt/misc/qttoggleswitchsimpleobject.h"

#include "fs/qt/qtstoragefacts.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

// Mounted volumes as the test says.
class FakeProvider : public QtMountedStoragesAbstractProvider
{
public:
    void setMode(int) override {}
    QList<QStorageInfo> mountedVolumes() override { return volumes; }
    // Notes the request but neither adds a volume nor emits a signal; a test puts the volume in
    // the list itself.
    void addStorageOfPath(QString path) override { asked << path; }
    void refresh() override { emit mountedVolumesChanged(); }
    QList<QStorageInfo> volumes;
    QStringList asked;
};

// The keepers over a monitor that sees "/" (storage 1) and /dev/shm (storage 2).
struct DownloadsOnTwoStorages
{
    // The volumes are filled in before the monitor below is built from the provider, so it finds
    // both at once. Members are initialised in the order declared, so provider has to stay ahead
    // of storages.
    QSharedPointer<FakeProvider> provider = [] {
        auto made = QSharedPointer<FakeProvider>::create();
        made->volumes = {QStorageInfo("/"), QStorageInfo("/dev/shm")};
        return made;
    }();
    QSharedPointer<QtStoragesMonitor> storages = QSharedPointer<QtStoragesMonitor>::create(provider);
    QSharedPointer<AbstractDownloadsInfosKeeper> infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTime =
        QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
};

class TestStorages : public QObject
{
    Q_OBJECT

    static bool haveShm()
    {
        const QStorageInfo shm("/dev/shm");
        // QStorageInfo resolves a path to the mount that holds it. If /dev/shm is a plain folder
        // the root is another one, and the ids 1 and 2 would not be told apart.
        return shm.isValid() && shm.rootPath() == QStringLiteral("/dev/shm");
    }

private slots:
    void monitorGivesStableIds()
    {
        if (!haveShm())
            QSKIP("no /dev/shm mount");
        auto provider = QSharedPointer<FakeProvider>::create();
        provider->volumes = {QStorageInfo("/")};
        QtStoragesMonitor monitor(provider);
        QSignalSpy mounted(&monitor, &QtStoragesMonitor::storageMounted);
        // Numbering starts at 1, which leaves -1 free for "no storage".
        QCOMPARE(monitor.storages().keys(), QList<int>{1});
        QCOMPARE(monitor.findStorageId("/etc/passwd"), 1);

        // A path on an unknown storage: the provider is asked, the refresh finds it.
        provider->volumes.append(QStorageInfo("/dev/shm"));
        // The file does not exist, so the provider is asked for its folder, /dev/shm. The fake
        // stays silent when asked, so the monitor must take up the new list by its own doing to
        // answer 2.
        QCOMPARE(monitor.getOrAddStorageId("/dev/shm/not-yet-there.bin"), 2);
        QCOMPARE(provider->asked, QStringList{"/dev/shm"});
        QCOMPARE(mounted.size(), 1);
        QCOMPARE(mounted.at(0).at(0).toInt(), 2);
        QCOMPARE(monitor.getOrAddStorageId("/dev/shm/other"), 2);
        // The second lookup is answered from what is known; the provider is not asked again.
        QCOMPARE(provider->asked.size(), 1);
        // The longer root wins; whole components only.
        QCOMPARE(monitor.findStorageId("/dev/shm/x"), 2);
        // "/dev/shm" is a prefix of this text but not a parent folder, so "/" is the storage.
        QCOMPARE(monitor.findStorageId("/dev/shmother"), 1);

        // Gone and back: reported gone first, and a new id.
        provider->volumes = {QStorageInfo("/")};
        provider->refresh();
        QCOMPARE(mounted.size(), 2);
        // The second argument tells mounted from gone: false here, for storage 2.
        QCOMPARE(mounted.at(1).at(1).toBool(), false);
        QVERIFY(!monitor.isMounted(2));
        QVERIFY(!monitor.storageInfo(2).isValid());
        provider->volumes = {QStorageInfo("/"), QStorageInfo("/dev/shm")};
        provider->refresh();
        // Ids are not used again. Anything still holding 2 cannot be led to the storage that came
        // back, which is now 3.
        QCOMPARE(mounted.at(2).at(0).toInt(), 3);
        QVERIFY(monitor.hasStorage(3));
    }

    void limitedProviderTracksAskedRoots()
    {
        QtMountedStoragesLimitedProvider provider;
        // Before any path is asked for, the root volume is the only one known.
        QCOMPARE(provider.mountedVolumes().size(), 1);
        QCOMPARE(provider.mountedVolumes().at(0).rootPath(), QStorageInfo::root().rootPath());
        if (!haveShm())
            return;
        QSignalSpy changed(&provider, &QtMountedStoragesAbstractProvider::mountedVolumesChanged);
        provider.addStorageOfPath("/dev/shm/x");
        QCOMPARE(changed.size(), 1);
        QCOMPARE(provider.mountedVolumes().size(), 2);
        // /dev/shm/x has already brought in this root, so neither this call nor setMode emits
        // another signal.
        provider.addStorageOfPath("/dev/shm");
        provider.setMode(1);
        QCOMPARE(changed.size(), 1);
    }

    void forbiddenStorages()
    {
        QtForbiddenStoragesManager forbidden;
        QSignalSpy changed(&forbidden, &QtForbiddenStoragesManager::changed);
        forbidden.forbidStorage(5, true);
        forbidden.forbidStorage(5, true);
        forbidden.forbidStorage(6, false);
        // Three calls, one signal: the repeated ban and the lifting of a ban never set change
        // nothing.
        QCOMPARE(changed.size(), 1);
        QVERIFY(forbidden.isForbidden(5));
        forbidden.forbidStorage(5, false);
        QCOMPARE(changed.size(), 2);
        QVERIFY(!forbidden.isForbidden(5));
    }

    void periodicRefreshFollowsNeedSwitches()
    {
        // No mount table: the periodic refresh alone tells of changes.
        QtMountedStoragesRefresher refresher(nullptr, QString());
        QVERIFY(!refresher.followsMountEvents());
        QSignalSpy refresh(&refresher, &QtMountedStoragesRefresher::refresh);
        refresher.enablePeriodicRefresh(true, 20); // no switch: runs at once
        QVERIFY(refresher.isPeriodicRefreshActive());
        QVERIFY(refresh.wait(1000));
        refresher.enablePeriodicRefresh(false);
        QVERIFY(!refresher.isPeriodicRefreshActive());

        // The switch starts off. Once a switch is registered, enabling the refresh is not enough;
        // it has to be on as well.
        auto need = QSharedPointer<QtToggleSwitchSimpleObject>::create();
        refresher.addNeedPeriodicRefreshSwitch(need);
        refresher.enablePeriodicRefresh(true, 10000);
        QVERIFY(!refresher.isPeriodicRefreshActive());
        // Drops the reports of the 20 interval above, so the counts below start at zero.
        refresh.clear();
        need->setSwitchedOn(true);
        QVERIFY(refresher.isPeriodicRefreshActive());
        // The interval is 10000 and no event loop has run, so this report comes from the switching
        // itself.
        QCOMPARE(refresh.size(), 1); // at once
        need->setSwitchedOn(false);
        QVERIFY(!refresher.isPeriodicRefreshActive());
        // A known change is passed on although the periodic refresh is inactive: the count goes
        // from 1 to 2.
        refresher.onStoragesChanged();
        QCOMPARE(refresh.size(), 2);
    }

    void mountEventsReplaceThePeriodicRefresh()
    {
        // The kernel's own events, of a mount namespace of a child's so that
        // the test's mounts stay its own.
        QTemporaryDir mountPoint;
        QVERIFY(mountPoint.isValid());
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The shell pauses at each read, so the test decides when to mount and unmount. The mount
        // point is passed after the script and arrives as $0, which needs no quoting within it.
        // The last read keeps the process, and with it its /proc entry, alive.
        child.start("unshare", {"-m", "--propagation", "private", "sh", "-c",
                                "echo ready; read a; mount -t tmpfs vlttest \"$0\" && echo mounted; read b;"
                                " umount \"$0\" && echo unmounted; read c",
                                mountPoint.path()});
        // Returns one whole line without its newline. After 5000 ms without output it gives up and
        // returns what there is, usually nothing, which then matches no expected word.
        const auto next = [&child] {
            while (!child.canReadLine() && child.waitForReadyRead(5000)) {
            }
            return child.readLine().trimmed();
        };
        // "ready" is printed only once the new namespace is in place; a missing or refused unshare
        // ends here.
        if (!child.waitForStarted() || next() != "ready")
            QSKIP("no mount namespace of one's own here");
        // Ends the child on every way out from here, also when a check fails and returns early.
        // The refreshers are declared later and so are destroyed before the child is killed.
        const auto finish = qScopeGuard([&child] {
            child.kill();
            child.waitForFinished();
        });

        QtMountedStoragesRefresher refresher(nullptr,
                                             QStringLiteral("/proc/%1/mountinfo").arg(child.processId()));
        QVERIFY(refresher.followsMountEvents());
        QSignalSpy refresh(&refresher, &QtMountedStoragesRefresher::refresh);
        refresher.enablePeriodicRefresh(true, 20);
        // While mount events are followed, enabling the periodic refresh starts no timer.
        QVERIFY(!refresher.isPeriodicRefreshActive());
        // Idle: no timer, no event.
        QTest::qWait(300);
        // At an interval of 20, a running timer would have reported many times in 300.
        QCOMPARE(refresh.size(), 0);

        // The newline completes the shell's pending read and lets it go on to mount.
        child.write("\n");
        // "mounted" is printed only if mount succeeded; otherwise next() times out and the test is
        // skipped.
        if (next() != "mounted")
            QSKIP("mounting is not allowed here");
        QTRY_COMPARE(refresh.size(), 1);
        // One report per change: the event does not stay raised.
        QTest::qWait(300);
        QCOMPARE(refresh.size(), 1);
        child.write("\n");
        QCOMPARE(next(), QByteArray("unmounted"));
        // Unmounting is reported as well, as the second change.
        QTRY_COMPARE(refresh.size(), 2);

        // Where the table cannot be opened the periodic refresh stays.
        QtMountedStoragesRefresher blind(nullptr, mountPoint.filePath("no-such-table"));
        QVERIFY(!blind.followsMountEvents());
        blind.enablePeriodicRefresh(true, 20);
        QVERIFY(blind.isPeriodicRefreshActive());
    }

    void downloadsGetTheStorageOfTheirDestination()
    {
        if (!haveShm())
            QSKIP("no /dev/shm mount");
        DownloadsOnTwoStorages rig;
        // The bindings refer to the rig's shared pointers, so the objects stay alive as long as
        // rig does.
        const auto& [provider, storages, infos, runTime] = rig;
        AbstractDownloadPersistentInfo inMemory, onShm, onRoot;
        onShm.destination.path = "/dev/shm/downloads";
        onRoot.destination = {DdtFolder, QDir::rootPath() + "srv/x", {}};
        // Added before the manager exists, so its constructor must look at records already there.
        // Download 3 is added afterwards and arrives by signal.
        infos->add({1, 2}, {inMemory, onShm});

        DownloadsRuntimeStoragesManager manager(storages, infos, runTime);
        // inMemory has an empty destination path.
        QCOMPARE(runTime->info(1).storageId, -1); // no path, no storage
        QCOMPARE(runTime->info(2).storageId, 2);
        infos->add(3, onRoot);
        QCOMPARE(runTime->info(3).storageId, 1);
        // Changes of the files' paths: a new name in the same folder keeps the
        // storage, a move takes the new folder's, a move back the old one's.
        const struct
        {
            const char* what;
            QString folder;
            QString fileName;
            int storageId;
        } moves[] = {
            {"first file in its folder", QDir::rootPath() + "srv/x", "a.bin", 1},
            {"renamed in the same folder", QDir::rootPath() + "srv/x", "b.bin", 1},
            {"moved to another storage", "/dev/shm/downloads", "b.bin", 2},
            {"renamed there", "/dev/shm/downloads", "c.bin", 2},
            {"moved back", QDir::rootPath() + "srv/x", "c.bin", 1},
        };
        for (const auto& move : moves) {
            AbstractDownloadPersistentInfo moved = onRoot;
            // Folder and file name are kept apart: a rename changes only files, a move changes
            // only the destination. The steps build on each other, since each is compared with the
            // record left by the one before.
            moved.destination = {DdtFolder, move.folder, {}};
            AbstractDownloadFileInfo file;
            file.path = move.fileName;
            moved.files = {file};
            // A new spy for each step, so the count of 1 belongs to this update alone.
            QSignalSpy pathsChanged(infos.data(), &AbstractDownloadsInfosKeeper::filesPathsOnDiskChanged);
            infos->update(3, moved);
            QVERIFY2(pathsChanged.size() == 1, move.what);
            QVERIFY2(runTime->info(3).storageId == move.storageId, move.what);
        }
        // Puts download 3 back as it was first added, without files.
        infos->update(3, onRoot);

        // A pass that asks for more while it runs gets exactly one more, later.
        int passes = 0;
        // Runs while the first pass is reporting its changes. It moves download 2 to the root
        // storage and asks for two resets, which must be merged into one later pass. The early
        // return keeps the second pass from asking again.
        connect(runTime.data(), &AbstractDownloadsRunTimeInfosKeeper::changed, &manager, [&] {
            if (++passes > 1)
                return;
            AbstractDownloadPersistentInfo moved = onShm;
            moved.destination.path = QDir::rootPath() + "srv/y";
            infos->update(2, moved);
            manager.reset();
            manager.reset();
        });
        provider->volumes = {QStorageInfo("/")};
        provider->refresh(); // unmounted: every download is looked at again
        // Storage 2 is gone, and the move made during the pass does not count yet, so the id is -1
        // and not 1.
        QCOMPARE(runTime->info(2).storageId, -1);
        QCOMPARE(passes, 1);
        // The later pass sees the new folder srv/y, which is on storage 1.
        QTRY_COMPARE(runTime->info(2).storageId, 1);
        // Leaves time for a third pass, which would raise the count above 2.
        QTest::qWait(20);
        QCOMPARE(passes, 2);
    }

    // A whole pass, at the start and at a reset, reads neighbours in id order
    // that mostly share a folder: each still gets its own folder's storage.
    void aWholePassGivesEachDownloadItsFolderStorage()
    {
        if (!haveShm())
            QSKIP("no /dev/shm mount");
        DownloadsOnTwoStorages rig;
        const auto& [provider, storages, infos, runTime] = rig;
        const QString root = QDir::rootPath() + "srv/x", shm = "/dev/shm/downloads";
        // The expected ids: no folder gives -1, the root folder 1, the shared memory folder 2.
        const QHash<QString, int> storageOf = {{QString(), -1}, {root, 1}, {shm, 2}};
        // Pairs of equal neighbours, single ones and returns to an earlier folder are mixed, so a
        // result carried over from the previous download would show at a change.
        const QList<QString> folders = {"", root, root, shm, shm, "", "", shm, root, "", root};
        const auto recordsIn = [](const QList<QString>& paths) {
            AbstractDownloadsInfosKeeper::InfosHash records;
            for (qsizetype i = 0; i < paths.size(); ++i) {
                AbstractDownloadPersistentInfo info;
                info.destination.path = paths[i];
                // Ids start at 1: the path at index 0 belongs to download 1.
                records.insert(i + 1, AbstractDownloadsInfosKeeper::InfoPtr::create(info));
            }
            return records;
        };
        // The records are in place before the manager is built, so its first pass covers them
        // together.
        infos->reset(recordsIn(folders));
        DownloadsRuntimeStoragesManager manager(storages, infos, runTime);
        for (qsizetype i = 0; i < folders.size(); ++i)
            QCOMPARE(runTime->info(i + 1).storageId, storageOf.value(folders[i]));
        // The reset moves each folder one download on.
        QList<QString> shifted = folders;
        // The last entry goes to the front. Download 1 had no folder and now gets the root one, so
        // its id must go from -1 to 1, and download 2 takes over the empty path.
        shifted.move(shifted.size() - 1, 0);
        infos->reset(recordsIn(shifted));
        for (qsizetype i = 0; i < shifted.size(); ++i)
            QCOMPARE(runTime->info(i + 1).storageId, storageOf.value(shifted[i]));
    }

    // Downloads added below the largest id, some removed and their ids added
    // again: a change of the files' paths still finds each download's folder
    // as it was looked up, not another's.
    void pathChangesOfDownloadsAddedInAnyOrder()
    {
        if (!haveShm())
            QSKIP("no /dev/shm mount");
        DownloadsOnTwoStorages rig;
        const auto& [provider, storages, infos, runTime] = rig;
        const QString root = QDir::rootPath() + "srv/x", shm = "/dev/shm/downloads";
        AbstractDownloadPersistentInfo onRoot, onShm;
        onRoot.destination = {DdtFolder, root, {}};
        onShm.destination = {DdtFolder, shm, {}};
        DownloadsRuntimeStoragesManager manager(storages, infos, runTime);
        // Counting down puts each new id below those already there. Odd ids go to the root folder,
        // even ones to shared memory.
        for (qint64 id = 300; id >= 1; --id)
            infos->add(id, id % 2 ? onRoot : onShm);
        QList<qint64> gone;
        // Takes out 3, 10, 17 and so on up to 297, 43 downloads of both folders.
        for (qint64 id = 3; id <= 300; id += 7)
            gone.append(id);
        infos->remove(gone);
        for (qint64 id : std::as_const(gone))
            infos->add(id, id % 2 ? onShm : onRoot); // the other folder now
        for (qint64 id = 1; id <= 300; ++id) {
            const bool swapped = gone.contains(id);
            // Tells where the download is now. Id 1 is odd and untouched, so it is on the root; id
            // 3 was swapped, true != true, so it is on shared memory; id 10 is even and swapped,
            // so it is on the root.
            const bool onRootNow = (id % 2 == 1) != swapped;
            // A file named in the same folder keeps the storage; one moved takes the other's.
            for (const bool moved : {false, true}) {
                // With moved false this is the present folder, with moved true the other one. For
                // id 3 that gives shared memory and storage 2 first, then the root folder and
                // storage 1.
                AbstractDownloadPersistentInfo next = onRootNow != moved ? onRoot : onShm;
                AbstractDownloadFileInfo file;
                file.path = moved ? "moved.bin" : "named.bin";
                next.files = {file};
                infos->update(id, next);
                const int expected = onRootNow != moved ? 1 : 2;
                // The message names the download, since the loops run 600 checks through this
                // line.
                QVERIFY2(runTime->info(id).storageId == expected,
                         qPrintable(QString("download %1, %2").arg(id).arg(moved ? "moved" : "named")));
            }
        }
    }

    // Kept per path and device: a path that leads to another file system
    // since (here a link pointed elsewhere, as a mount over it would) is read
    // again, one that leads nowhere is never kept.
    void storageFactsFollowTheirPath()
    {
        if (!haveShm())
            QSKIP("no /dev/shm mount");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString tmpRoot = QStorageInfo(dir.path()).rootPath();
        // With both on one file system, pointing the link elsewhere would change nothing to see.
        if (tmpRoot == QStorageInfo("/dev/shm").rootPath())
            QSKIP("the temporary folder is on /dev/shm");
        // Compares the kept facts with a QStorageInfo made anew for the same path.
        const auto same = [](const QString& path) {
            const QStorageInfo info(path);
            const QtStorageFacts facts = QtStorageFacts::of(path);
            return facts.valid == info.isValid() && facts.rootPath == info.rootPath()
                   && facts.fileSystemType == info.fileSystemType();
        };
        // The temporary folder comes twice, so its second answer is checked after other paths have
        // been asked for.
        for (const QString& path : {dir.path(), QStringLiteral("/"), QStringLiteral("/proc/self"), dir.path()})
            QVERIFY2(same(path), qPrintable(path));

        const QString link = dir.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(dir.path(), link));
        QCOMPARE(QtStorageFacts::of(link).rootPath, tmpRoot);
        QVERIFY(QFile::remove(link));
        // The link was valid a moment ago; facts kept under its path must not outlive it.
        QVERIFY(!QtStorageFacts::of(link).valid);
        QVERIFY(QFile::link(QStringLiteral("/dev/shm"), link));
        QCOMPARE(QtStorageFacts::of(link).rootPath, QStringLiteral("/dev/shm"));
        QVERIFY(QFile::remove(link));
        QVERIFY(QFile::link(dir.path(), link));
        // Back at the first target, the answer must be the first one again and not that of
        // /dev/shm.
        QCOMPARE(QtStorageFacts::of(link).rootPath, tmpRoot);
    }

    void deviceRegistrationsFollowMountsAndBans()
    {
        auto provider = QSharedPointer<FakeProvider>::create();
        provider->volumes = {QStorageInfo("/")};
        auto storages = QSharedPointer<QtStoragesMonitor>::create(provider);
        auto forbidden = QSharedPointer<QtForbiddenStoragesManager>::create();
        QtLinuxRegisterDeviceNotificationsManager manager(storages, forbidden);
        // The volume was mounted before the manager was built, so no mount signal announces it.
        QVERIFY(manager.isRegistered(1));
        // A notification is matched by the root path of the storage; an unknown path gives -1.
        QCOMPARE(manager.storageIdByNotification("/"), 1);
        QCOMPARE(manager.storageIdByNotification("/nowhere"), -1);
        manager.onStorageMounted(9, true, QString()); // no root: never registered
        QVERIFY(!manager.isRegistered(9));
        manager.onForbiddenStoragesChanged(1, true);
        QVERIFY(!manager.isRegistered(1));
        // Storage 1 is still mounted, so lifting the ban registers it again.
        manager.onForbiddenStoragesChanged(1, false);
        QVERIFY(manager.isRegistered(1));
        manager.onStorageMounted(1, false, "/");
        // Lifting a ban registers only storages that are mounted, and 7 never was.
        manager.onForbiddenStoragesChanged(7, false); // not mounted: stays out
        QVERIFY(!manager.isRegistered(7));
    }
};

QTEST_GUILESS_MAIN(TestStorages)
#include "tst_storages.moc"
