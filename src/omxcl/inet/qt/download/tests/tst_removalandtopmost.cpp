/*
 * Checks what happens to downloads, their files and their saved logins when they are removed, and
 * how start, stop, finalize and restart spread over a family of downloads. Calls enter through
 * AbstractDownloadsTopmostLogics, which gets the rig's records and manager plus an optional
 * auto-start manager and remove helper; the first test drives the remove helper directly.
 * Recording subclasses sit at the far end, so the tests compare ids, flags and order without
 * deleting anything. File removal waits until the record has left the infos keeper, so some checks
 * have to run the event loop first.
 */
#include "inet/qt/download/abstractdownloadstopmostlogics.h"
#include "inet/qt/download/manager/abstractdownloadsremovehelper.h"
#include "inet/qt/download/services/abstractdownloadsautostartmanager.h"
#include "inet/qt/download/services/abstractdownloadsfilesremover.h"
#include "managerrig.h"
#include "qt/network/qtnetworkpasswordskeeperinmemory.h"
#include "testlogcapture.h"

#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <thread>

namespace {

// Bits for the flags of a stored record, combined with |: download 2 of the family below gets
// kRmFinal | kRmFinished, which is 0x3.
constexpr quint64 kRmFinal = 0x1;
constexpr quint64 kRmFinished = 0x2;
constexpr quint64 kRmEndless = 0x1000000;

// Records what it is asked to remove, and whether the keeper still held it then.
class RmRecordingRemover : public AbstractDownloadsFilesRemover
{
public:
    // One removeFiles() request. anyStillHeld is true if at least one id was in the infos keeper
    // at the moment of the call; for an empty request it stays false.
    struct Call
    {
        QList<qint64> ids;
        bool trash;
        bool anyStillHeld;
    };
    explicit RmRecordingRemover(QSharedPointer<AbstractDownloadsInfosKeeper> infos)
        : AbstractDownloadsFilesRemover(nullptr), m_infos(std::move(infos))
    {
    }
    void removeFiles(QHash<qint64, AbstractDownloadPersistentInfo> infos, bool moveFilesToTrash) override
    {
        QList<qint64> ids = infos.keys();
        // QHash::keys() has no fixed order, so the ids are sorted to be comparable with a literal
        // list.
        std::sort(ids.begin(), ids.end());
        bool held = false;
        for (qint64 id : std::as_const(ids))
            held = held || m_infos->contains(id);
        calls.append({ids, moveFilesToTrash, held});
        // One title is added per call, an empty one for an empty request, so titles[i] belongs to
        // calls[i]. With several records the title could be that of either, which is why the test
        // reads it just for a request with a single download.
        titles.append(infos.isEmpty() ? QString() : infos.cbegin()->title);
    }
    QList<Call> calls;
    QStringList titles;

private:
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infos;
};

// Turns each overridden operation into a line of text instead of carrying it out, so one list
// shows the operations, their ids and their order. A start of 1, 3 and 4 by the user becomes
// "start 1,3,4 user".
class RmRecordingAutoStart : public AbstractDownloadsAutoStartManager
{
public:
    using AbstractDownloadsAutoStartManager::AbstractDownloadsAutoStartManager;
    QStringList calls;
    void startDownloads(QList<qint64> ids, bool byUser, bool, bool) override { log("start", ids, byUser); }
    void forceRestartDownload(qint64 id, bool byUser) override { log("restart", {id}, byUser); }
    void forceStopDownloads(QList<qint64> ids, bool byUser, bool, bool finalize) override
    {
        log(finalize ? "stop+finalize" : "stop", ids, byUser);
    }
    void forceFinalizeDownloads(QList<qint64> ids, bool byUser) override { log("finalize", ids, byUser); }

private:
    void log(const char* what, const QList<qint64>& ids, bool byUser)
    {
        QStringList parts;
        for (qint64 id : ids)
            parts.append(QString::number(id));
        calls.append(QString("%1 %2%3").arg(what, parts.join(','), byUser ? " user" : ""));
    }
};

// Gives the record a folder destination, so that the remove helper has files to wait for. The path
// need not exist, because the recording remover does not touch the disk.
AbstractDownloadPersistentInfo rmFolderRecord(const QString& title, quint64 flags = kRmFinal)
{
    AbstractDownloadPersistentInfo info = ManagerRig::record(flags);
    info.title = title;
    info.destination = {DdtFolder, QStringLiteral("/nonexistent/rm"), {}};
    return info;
}

// A family: 1 -> [2 finished -> [5], 3 -> [4]], and 6 alone.
void rmStoreFamily(ManagerRig& rig, quint64 childFlags = kRmFinal)
{
    // Download 2 is finished while its child 5 is not, and 3 and 4 take the caller's flags. This
    // lets a test tell widening to all descendants from widening to some of them.
    rig.store(1, ManagerRig::record());
    rig.store(2, ManagerRig::record(kRmFinal | kRmFinished));
    rig.store(3, ManagerRig::record(childFlags));
    rig.store(4, ManagerRig::record(childFlags));
    rig.store(5, ManagerRig::record());
    rig.store(6, ManagerRig::record());
    rig.parentOf(1, {2, 3});
    rig.parentOf(2, {5});
    rig.parentOf(3, {4});
}

} // namespace

// Each slot builds its own keepers or rig, so the tests share no state and can run alone or in any
// order.
class TestRemovalAndTopmost : public QObject
{
    Q_OBJECT
private slots:
    // Each request waits for its own downloads: one never removed holds
    // nobody else's files; a request with nothing to wait for goes at once;
    // kept-in-memory and all-missing downloads are left out.
    void removeHelperWaitsForItsOwnDownloads()
    {
        auto infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
        auto runTime = QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
        auto remover = QSharedPointer<RmRecordingRemover>::create(infos);
        infos->add({1, 2, 3, 5}, {rmFolderRecord("one"), rmFolderRecord("two"), rmFolderRecord("three"),
                                  rmFolderRecord("five")});
        infos->add(4, ManagerRig::record());
        // This run-time flag is what makes the helper pass over download 5 when the last argument
        // of scheduleFilesRemove() is true. With false, at the end of this test, the same download
        // is waited for.
        runTime->changeFlags(5, 0x4, BfumAdd, false);
        AbstractDownloadsRemoveHelper helper(infos, runTime, remover);

        helper.scheduleFilesRemove({1, 2}, true, true);
        helper.scheduleFilesRemove({3}, false, true);
        QVERIFY(remover->calls.isEmpty());
        // Nothing is left to wait for: 4 lacks the folder destination, 5 carries the flag set
        // above and 99 has no record. The remover is still called, with an empty set, while the
        // two earlier requests stay pending.
        helper.scheduleFilesRemove({4, 5, 99}, false, true);
        QCOMPARE(remover->calls.size(), 1);
        QVERIFY(remover->calls[0].ids.isEmpty());

        // Removing 3 completes the second request although the first one is older. The title shows
        // that the helper still has the record's data after the keeper has dropped it.
        infos->remove({3});
        QCOMPARE(remover->calls.size(), 2);
        QCOMPARE(remover->calls[1].ids, QList<qint64>{3});
        QCOMPARE(remover->titles[1], QString("three"));
        // The first request needs both 1 and 2, so removing 1 alone adds no call. Both ids then
        // arrive together in one call, with the trash flag they were scheduled with.
        infos->remove({1});
        QCOMPARE(remover->calls.size(), 2);
        infos->remove({2});
        QCOMPARE(remover->calls.size(), 3);
        QCOMPARE(remover->calls[2].ids, (QList<qint64>{1, 2}));
        QVERIFY(remover->calls[2].trash);
        for (const RmRecordingRemover::Call& call : std::as_const(remover->calls))
            QVERIFY(!call.anyStillHeld);

        // Without the ignore flag an all-missing download is waited for; from
        // another thread the call is carried out in the helper's.
        std::thread other([&] { helper.scheduleFilesRemove({5}, false, false); });
        // After the join the request is only queued, so the count is still 0. QTRY_COMPARE runs
        // the event loop, which lets the helper take it up in its own thread.
        other.join();
        QCOMPARE(helper.pendingTasksCount(), 0);
        QTRY_COMPARE(helper.pendingTasksCount(), 1);
        infos->remove({5});
        QCOMPARE(remover->calls.last().ids, QList<qint64>{5});
    }

    // Through the topmost logics and the manager: a running download's files
    // go only after it stopped and its record is gone.
    void filesGoAfterTheRunningDownload()
    {
        ManagerRig rig;
        rig.store(1, rmFolderRecord("running"));
        // Holding the query keeps the download running until it is stopped, so the removal below
        // meets a running download.
        rig.configure = [](BuildingFakeDownload& d) { d.holdQuery = true; };
        rig.start();
        auto remover = QSharedPointer<RmRecordingRemover>::create(rig.infos);
        auto helper = QSharedPointer<AbstractDownloadsRemoveHelper>::create(rig.infos, rig.runTime, remover);
        AbstractDownloadsTopmostLogics logics(rig.infos, rig.manager, nullptr, helper);
        rig.manager->doDownloadCommand(1, AdcQueryInfo);
        QVERIFY(rig.live(1)->isRunning());
        logics.removeDownloads({1}, true, true, "user");
        // Straight after the call neither the files nor the record may be gone, because the
        // download has yet to stop. The waiting check below runs the event loop that lets the stop
        // finish.
        QVERIFY(remover->calls.isEmpty());
        QVERIFY(rig.infos->contains(1));
        QTRY_COMPARE(remover->calls.size(), 1);
        QCOMPARE(remover->calls[0].ids, QList<qint64>{1});
        QVERIFY(!remover->calls[0].anyStillHeld);
        QVERIFY(remover->calls[0].trash);

        // Without removeFiles the helper is not asked.
        rig.infos->add(2, rmFolderRecord("other"));
        logics.removeDownloads({2}, false, false, "user");
        // Download 2 has no live object to stop, so its record is gone as soon as the call
        // returns. The call count stays at 1 from the first removal.
        QVERIFY(!rig.infos->contains(2));
        QCOMPARE(remover->calls.size(), 1);
    }

    // Removal widens to descendants, sorted without repeats; a list without
    // children is passed as it is.
    void removeWidensToDescendants()
    {
        ManagerRig rig;
        rig.store(3, ManagerRig::record());
        rig.store(5, ManagerRig::record());
        rig.store(7, ManagerRig::record());
        rig.store(8, ManagerRig::record());
        rig.parentOf(5, {7});
        rig.start();
        AbstractDownloadsTopmostLogics logics(rig.infos, rig.manager, nullptr, nullptr);
        QSignalSpy removed(rig.infos.data(), &AbstractDownloadsInfosKeeper::removed);
        TestLogCapture log;
        // Download 5 brings in its child 7, and the widened list comes out sorted: {5, 3} becomes
        // {3, 5, 7}.
        logics.removeDownloads({5, 3}, false, false, "user");
        QCOMPARE(removed.last().at(0).value<QList<qint64>>(), (QList<qint64>{3, 5, 7}));
        QVERIFY(log.text().contains("[AbstractDownloadsManager]: removing 3 downloads (user)"));
        // Download 8 has no children, so the repeated id reaches the manager unchanged and is
        // logged as 2 downloads. The keeper's signal still names 8 once.
        logics.removeDownloads({8, 8}, false, false, "twice");
        QVERIFY(log.text().contains("[AbstractDownloadsManager]: removing 2 downloads (twice)"));
        QCOMPARE(removed.last().at(0).value<QList<qint64>>(), QList<qint64>{8});
    }

    // A removal that takes the files takes the site logins no remaining download uses.
    void removalWithFilesTakesTheLoginsOnlyItUsed()
    {
        ManagerRig rig;
        const auto at = [](const char* url) {
            AbstractDownloadPersistentInfo info = ManagerRig::record();
            info.source.url = QUrl(QString::fromLatin1(url));
            return info;
        };
        rig.store(1, at("http://only.test:8080/a.bin"));
        rig.store(2, at("https://shared.test/b.bin"));
        rig.store(3, at("https://shared.test/c.bin"));
        rig.store(4, at("http://kept.test/d.bin"));
        rig.start();
        auto keeper = QSharedPointer<QtNetworkPasswordsKeeperInMemory>::create();
        const QtNetworkAuthScope only(false, QUrl("http://only.test:8080"), "r");
        const QtNetworkAuthScope shared(false, QUrl("https://shared.test"), "r");
        const QtNetworkAuthScope kept(false, QUrl("http://kept.test"), "r");
        // Same address as the login of download 1, but marked as a proxy by the first argument. It
        // shows that the clean-up tells the two apart by more than the URL.
        const QtNetworkAuthScope proxy(true, QUrl("http://only.test:8080"), "");
        for (const auto& scope : {only, shared, kept, proxy})
            keeper->save(scope, {"u", "p"}, false);
        AbstractDownloadsTopmostLogics logics(rig.infos, rig.manager, nullptr, nullptr);
        logics.setPasswordsKeeper(keeper);
        QCOMPARE(logics.savedLogins().size(), 4);

        // With the second argument false the files stay, and so do all 4 logins, even though no
        // remaining download uses kept.test.
        logics.removeDownloads({4}, false, false, "list only");
        QCOMPARE(keeper->allAuths().size(), 4);
        // Downloads 1 and 2 go with their files. Only the login for only.test is dropped at this
        // point, and the check polls because that may happen after the call returns.
        logics.removeDownloads({1, 2}, true, false, "with files");
        QTRY_VERIFY(keeper->auth(only, false).isEmpty());
        // Download 3 still uses the shared host; a proxy serves every download.
        QVERIFY(!keeper->auth(shared, false).isEmpty());
        QVERIFY(!keeper->auth(proxy, false).isEmpty());
        QVERIFY(!keeper->auth(kept, false).isEmpty());

        logics.removeSavedLogin(kept);
        QTRY_VERIFY(keeper->auth(kept, false).isEmpty());
        // Of the 4 logins, one went with the files and one was removed by hand, which leaves the
        // shared host and the proxy.
        QCOMPARE(logics.savedLogins().size(), 2);
    }

    // The operations widen as each one should, through the auto-start manager.
    void operationsThroughTheAutoStartManager()
    {
        ManagerRig rig;
        rmStoreFamily(rig);
        rig.serializer->stored[3].flags |= kRmEndless;
        rig.serializer->stored[3].createdBy = 1;
        rig.start();
        auto autoStart = QSharedPointer<RmRecordingAutoStart>::create(rig.manager, rig.infos);
        AbstractDownloadsTopmostLogics logics(rig.infos, rig.manager, autoStart, nullptr);
        // The start skips finished download 2 and also its child 5, leaving 1, 3 and 4. The stops
        // below take the whole family, level by level with the root last: 2,3 then 5,4 then 1.
        logics.startDownload(1, true, true, false, false);
        logics.startDownload(6, false, true, false, false);
        logics.stopDownload(1, true, false);
        logics.stopDownload(1, false, false);
        // Finalizing download 1 reaches just 3, the endless one in the family. The restart after
        // it covers 1 and 3, while the one with both flags false covers 1 alone.
        logics.finalizeDownload(1, true);
        logics.restartDownload(1, true);
        logics.restartDownload(1, false, false);
        logics.checkIfRemoteResourceChanged(6);
        QCOMPARE(autoStart->calls, (QStringList{"start 1,3,4 user", "start 6", "stop+finalize 2,3,5,4,1 user",
                                                "stop 2,3,5,4,1", "finalize 3 user", "restart 1 user",
                                                "restart 3 user", "restart 1"}));
        // The check for a changed remote resource bypasses the auto-start manager: it leaves no
        // line in calls and goes straight to the live download.
        QCOMPARE(rig.live(6)->commands, QList<int>{AdcCheckRemoteResourceChanged});
    }

    // Without an auto-start manager the commands go to the downloads manager;
    // a user's stop of a running stream finalizes it, another stop stops it.
    void withoutAutoStartManager()
    {
        ManagerRig rig;
        rmStoreFamily(rig, kRmFinal | kRmEndless);
        rig.configure = [](BuildingFakeDownload& d) { d.holdQuery = true; };
        rig.start();
        AbstractDownloadsTopmostLogics logics(rig.infos, rig.manager, nullptr, nullptr);
        logics.startDownload(1, true, true, false, false);
        for (qint64 id : {1, 3, 4})
            QCOMPARE(rig.live(id)->commands, QList<int>{AdcStart});
        // Finished download 2 is not started, so no live object is created for it.
        QVERIFY(!rig.pack->download(2));
        rig.manager->doDownloadCommand(4, AdcQueryInfo);
        QVERIFY(rig.live(4)->isRunning());
        // Drops the start and query commands recorded so far, so that the lists below hold only
        // what the stops send.
        rig.live(4)->commands.clear();
        // The stop is asked of 3 but checked on its child 4, so this covers the widening as well
        // as the choice between finalize and stop.
        logics.stopDownload(3, true, false);
        QCOMPARE(rig.live(4)->commands, QList<int>{AdcFinalize});
        logics.stopDownload(3, false, false);
        QCOMPARE(rig.live(4)->commands, (QList<int>{AdcFinalize, AdcStop}));
    }
};

// The waiting checks need an application object with an event loop but no GUI. The moc output is
// included below because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestRemovalAndTopmost)
#include "tst_removalandtopmost.moc"
