#include "abstractdownloadsfulllocker.h"
#include "downloadslocksmanager.h"
#include "inet/qt/download/abstractdownloadspack.h"
#include "testdownload.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// Stands in for the downloads manager's deanimateDownload: a live download
// that runs is told to stop and leaves the pack once it reports it stopped.
struct FullLockRig
{
    QSharedPointer<AbstractDownloadsPack> pack = QSharedPointer<AbstractDownloadsPack>::create();
    QSharedPointer<DownloadsLocksManager> locks = QSharedPointer<DownloadsLocksManager>::create();
    QList<qint64> deanimated;
    AbstractDownloadsFullLocker locker{locks, pack, [this](qint64 id) { return deanimate(id); }};
    QSignalSpy fullyLocked{&locker, &AbstractDownloadsFullLocker::downloadFullyLocked};

    bool deanimate(qint64 id)
    {
        deanimated.append(id);
        const auto d = pack->download(id);
        if (!d)
            return true;
        if (!d->isRunning()) {
            pack->removeDownload(id);
            return true;
        }
        AbstractDownloadsPack* p = pack.data();
        QObject::connect(
            d.data(), &AbstractNetworkConsumerWithExtraTasks::running, p,
            [p, id](bool running) {
                if (!running)
                    p->removeDownload(id);
            },
            Qt::QueuedConnection);
        d->doCommand(AdcStop);
        return false;
    }

    QSharedPointer<TestDownload> runningDownload(qint64 id)
    {
        auto d = QSharedPointer<TestDownload>::create(id);
        AbstractDownloadPersistentInfo info;
        info.source.url = QUrl("test://dsd/file.bin?size=100m&from=2m&to=1m&interval=100s");
        d->setInfo(info);
        pack->addDownload(d);
        d->doCommand(AdcQueryInfo);
        d->doCommand(AdcStart);
        return d;
    }
};
} // namespace

class TestFullLocker : public QObject
{
    Q_OBJECT
private slots:
    void runningDownloadIsFullyLockedOnceRemoved()
    {
        FullLockRig rig;
        const auto d = rig.runningDownload(5);
        QVERIFY(d->isRunning());
        bool wait = false;
        const qint64 lockId = rig.locker.lock(5, "moveFiles", false, &wait);
        QCOMPARE(lockId, 1);
        QVERIFY(wait);
        QVERIFY(rig.locker.isLocked(5));
        QVERIFY(rig.fullyLocked.isEmpty());
        QVERIFY(!d->isRunning());
        QTRY_VERIFY(!rig.pack->download(5));
        QCOMPARE(rig.fullyLocked.size(), 1);
        QCOMPARE(rig.fullyLocked.at(0).at(0).toLongLong(), lockId);

        // Later removals of the same id report nothing more.
        rig.pack->addDownload(QSharedPointer<TestDownload>::create(5));
        rig.pack->removeDownload(5);
        QCOMPARE(rig.fullyLocked.size(), 1);
        QVERIFY(rig.locker.unlock(5, lockId) && !rig.locker.isLocked(5));
        QVERIFY(rig.locker.locksManager().data() == rig.locks.data());
    }

    void noLiveObjectIsFullAtOnce()
    {
        FullLockRig rig;
        bool wait = true;
        QCOMPARE(rig.locker.lock(9, "renameFiles", true, &wait), -1); // the run-time manager refuses persistent ones
        QVERIFY(wait);
        QVERIFY(rig.deanimated.isEmpty());
        const qint64 lockId = rig.locker.lock(9, "renameFiles", false, &wait);
        QCOMPARE(lockId, 1);
        QVERIFY(!wait);
        rig.pack->addDownload(QSharedPointer<TestDownload>::create(9));
        rig.pack->removeDownload(9);
        QCoreApplication::processEvents();
        QVERIFY(rig.fullyLocked.isEmpty());
    }

    void lockedDownloadIsRefusedAndKeepsRunning()
    {
        FullLockRig rig;
        const auto d = rig.runningDownload(3);
        QCOMPARE(rig.locks->lock(3, "hash", false), 1);
        bool wait = false;
        QCOMPARE(rig.locker.lock(3, "moveFiles", false, &wait), -1);
        QVERIFY(!wait);
        QVERIFY(rig.deanimated.isEmpty());
        QVERIFY(d->isRunning());
        QVERIFY(rig.pack->download(3).data() == d.data());
        QCOMPARE(rig.locks->lockReason(3), QString("hash"));
        QCoreApplication::processEvents();
        QVERIFY(rig.fullyLocked.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFullLocker)
#include "tst_fulllocker.moc"
