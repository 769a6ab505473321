// Child-downloads managers handed out by the chief over the engine's
// downloads manager: which children they accept, remove, change and clear.
#include "childdownloadsrig.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

namespace {

using ChildRecordEdit = std::function<void(AbstractDownloadPersistentInfo&)>;

// Set by the test tuner and then looked for in the stored record, which shows that the tuned
// record is the one that was kept.
constexpr quint64 kChildTunedFlag = 0x4;

// The code is not zero, so a kept error (5) can be told from a cleared one (0).
AbstractError childTestError()
{
    return AbstractError(5, "QtNetworkError", "src/test,1");
}

} // namespace

// Lets the std::function travel through a QVariant as a test column. The macro specialises a Qt
// template, so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(ChildRecordEdit)

class TestChildDownloads : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Builds a child that the manager of the given parent accepts. The parent id, creation time,
    // folder type and path set here are what the rows of refusedChildren_data spoil one at a time,
    // so a field dropped here would make those rows pass for the wrong reason.
    std::unique_ptr<BuildingFakeDownload> newChild(qint64 id, qint64 parent) const
    {
        auto d = std::make_unique<BuildingFakeDownload>(id);
        AbstractDownloadPersistentInfo info = ManagerRig::record();
        info.parentDownloadId = parent;
        info.createdBy = 1;
        info.creationTime = QDateTime::currentDateTime();
        info.destination = {DdtFolder, m_dir.path(), {}};
        d->record = info;
        return d;
    }

private slots:
    // Animating a parent gives it a manager; its children join and leave its
    // pack as they become live and are released; a released parent loses it.
    void managersFollowLiveParentsAndChildren()
    {
        ChildDownloadsRig rig;
        rig.store(1, ChildDownloadsRig::mediaRecord({2, 3}));
        rig.storeChild(1, 2);
        rig.storeChild(1, 3);
        rig.store(4, ManagerRig::record());
        rig.startEngine();

        rig.manager->animateDownloads({4});
        // Being live is not enough to get a manager: 4 comes from the plain record. A parent from
        // mediaRecord gets one even with an empty child list, as refusedChildren relies on.
        QVERIFY(!rig.childManager(4));
        rig.manager->animateDownloads({1});
        const auto manager = rig.childManager(1);
        QVERIFY(manager);
        QCOMPARE(manager->parentId(), 1);
        QVERIFY(rig.packIds(1).isEmpty());
        rig.manager->animateDownloads({2, 3});
        QCOMPARE(rig.packIds(1), (QList<qint64>{2, 3}));
        QVERIFY(rig.manager->deanimateDownload(2));
        QCOMPARE(rig.packIds(1), QList<qint64>{3});
        // Child 3 is still live here, so the manager goes with its parent and does not wait for
        // the pack to empty.
        QVERIFY(rig.manager->deanimateDownload(1));
        QVERIFY(!rig.childManager(1));
    }

    // Children that were live before their parent stay out of its pack; a
    // second registration gives the parent a new manager with an empty pack.
    void earlyChildrenAndSecondRegistration()
    {
        ChildDownloadsRig rig;
        rig.store(1, ChildDownloadsRig::mediaRecord({2, 3}));
        rig.storeChild(1, 2);
        rig.storeChild(1, 3);
        rig.startEngine();
        // The order is the point: 2 becomes live before 1 has a manager to join. With {1, 2} it
        // would land in the pack.
        rig.manager->animateDownloads({2, 1});
        QVERIFY(rig.packIds(1).isEmpty());
        rig.manager->animateDownloads({3});
        QCOMPARE(rig.packIds(1), QList<qint64>{3});

        // A QPointer watches without owning. A shared pointer held here would keep the first
        // manager alive and the last check would fail.
        const QPointer<ChildDownloadsManager> first = rig.childManager(1).data();
        rig.chief->registerLiveDownload(rig.pack->download(1), true);
        QVERIFY(rig.childManager(1) && rig.childManager(1).data() != first.data());
        // Both 2 and 3 are still live, yet neither is carried over to the new manager.
        QVERIFY(rig.packIds(1).isEmpty());
        // The parent holds the new one; the first is released.
        QVERIFY(!first);
    }

    void refusedChildren_data()
    {
        QTest::addColumn<ChildRecordEdit>("edit");
        QTest::addColumn<qint64>("id");
        QTest::newRow("another parent") << ChildRecordEdit([](auto& i) { i.parentDownloadId = 7; }) << qint64(50);
        QTest::newRow("no parent") << ChildRecordEdit([](auto& i) { i.parentDownloadId = -1; }) << qint64(50);
        QTest::newRow("invalid creation time") << ChildRecordEdit([](auto& i) { i.creationTime = {}; }) << qint64(50);
        QTest::newRow("data in memory") << ChildRecordEdit([](auto& i) { i.destination.type = DdtMemory; })
                                        << qint64(50);
        QTest::newRow("empty folder") << ChildRecordEdit([](auto& i) { i.destination.path.clear(); }) << qint64(50);
        // The empty function leaves the child valid, so the clash with stored download 9 is the
        // one reason left to refuse it.
        QTest::newRow("id held by another download") << ChildRecordEdit() << qint64(9);
    }
    // Hands the manager a child with one fault and checks that the refusal leaves no trace: no
    // signal, no stored record, no pack entry, and no surviving object.
    void refusedChildren()
    {
        QFETCH(ChildRecordEdit, edit);
        QFETCH(qint64, id);
        ChildDownloadsRig rig;
        rig.store(1, ChildDownloadsRig::mediaRecord({}));
        AbstractDownloadPersistentInfo held = ManagerRig::record();
        // Marks the stored record, so that a refused child overwriting it under the same id would
        // show.
        held.title = QStringLiteral("held");
        rig.store(9, held);
        rig.startEngine();
        rig.manager->animateDownloads({1});
        const auto manager = rig.childManager(1);
        QVERIFY(manager);
        // Attached after the parent is live, so that signals sent while setting up are not
        // counted.
        QSignalSpy added(rig.manager.data(), &AbstractDownloadsManager::added);

        auto child = newChild(id, 1);
        // Calling an empty std::function throws, and the id clash row carries one.
        if (edit)
            edit(child->record);
        // Ownership moves into addDownload even when it refuses. The pointer turns null once the
        // child is destroyed, which shows a refused child is not leaked.
        const QPointer<BuildingFakeDownload> watch = child.get();
        QVERIFY(!manager->addDownload(std::move(child)));
        QVERIFY(!watch);
        QCOMPARE(added.count(), 0);
        // Still the two records stored at the start, 1 and 9.
        QCOMPARE(rig.infos->ids().size(), 2);
        QCOMPARE(rig.infos->info(9).title, QString("held"));
        QVERIFY(rig.packIds(1).isEmpty());
        QVERIFY(!rig.pack->download(id) || id == 9);
        QVERIFY(!manager->addDownload(nullptr));
    }

    // An accepted child is completed by the tuners, stored and live in the
    // parent's pack; the uuid queries answer for it.
    void acceptedChildIsTunedStoredAndLive()
    {
        ChildDownloadsRig rig;
        rig.store(1, ChildDownloadsRig::mediaRecord({}));
        rig.tuner->change = [](AbstractDownloadPersistentInfo& info) {
            // Adds the bit to whatever flags the record already has, where a plain assignment
            // would drop them.
            info.flags |= kChildTunedFlag;
            return true;
        };
        rig.startEngine();
        rig.manager->animateDownloads({1});
        const auto manager = rig.childManager(1);
        QVERIFY(manager->addDownload(newChild(50, 1)));
        QVERIFY(rig.infos->contains(50));
        QVERIFY(rig.infos->info(50).flags & kChildTunedFlag);
        QCOMPARE(rig.tuner->seen.size(), 1);
        QCOMPARE(rig.packIds(1), QList<qint64>{50});
        const QUuid uuid = rig.infos->info(50).uuid;
        QVERIFY(!uuid.isNull());
        QCOMPARE(manager->downloadId(uuid), 50);
        QCOMPARE(manager->downloadUuid(50), uuid);
        // The two misses answer differently: an unknown uuid gives -1, an unknown id gives a null
        // uuid.
        QCOMPARE(manager->downloadId(QUuid::createUuid()), -1);
        QVERIFY(manager->downloadUuid(77).isNull());
    }

    // Only direct children are removed (with their own children, by the
    // topmost logics) or changed; a list without one reaches nobody.
    void onlyDirectChildrenAreRemovedOrChanged()
    {
        // The tree is 1 over 2 and 3, with 21 under 2. Download 9 stands outside it and 77 is not
        // stored at all.
        ChildDownloadsRig rig;
        rig.store(1, ChildDownloadsRig::mediaRecord({2, 3}));
        AbstractDownloadPersistentInfo two = ManagerRig::record();
        two.rarelySet.edit().childrenDownloadsIds = {21};
        rig.storeChild(1, 2, two);
        rig.storeChild(1, 3);
        rig.storeChild(2, 21);
        rig.store(9, ManagerRig::record());
        rig.startEngine();
        rig.manager->animateDownloads({1});
        const auto manager = rig.childManager(1);

        // No changer is given for a grandchild, a stranger or the parent itself.
        QVERIFY(!manager->downloadInfoChanger(21));
        QVERIFY(!manager->downloadInfoChanger(9));
        QVERIFY(!manager->downloadInfoChanger(1));
        QVERIFY(manager->downloadInfoChanger(3));

        // With no direct child in the list the topmost logics are not called at all, not even with
        // an empty list.
        manager->removeDownloads({21, 9, 77}, false, QStringLiteral("test"));
        QVERIFY(rig.topmost->removals.isEmpty());
        manager->removeDownloads({21, 9, 2, 77}, false, QStringLiteral("restart"));
        // One call that names 2 alone. The record of 21 still goes, because it is removed along
        // with its parent and not because the list named it.
        QCOMPARE(rig.topmost->removals, QList<QList<qint64>>{{2}});
        QVERIFY(!rig.infos->contains(2) && !rig.infos->contains(21));
        QVERIFY(rig.infos->contains(3) && rig.infos->contains(9) && rig.infos->contains(1));
    }

    // Stopped descendants at any depth lose their errors; a running one keeps it.
    void clearingErrorsSparesRunningDescendants()
    {
        ChildDownloadsRig rig;
        rig.store(1, ChildDownloadsRig::mediaRecord({2, 3}));
        AbstractDownloadPersistentInfo failed = ManagerRig::record();
        failed.lastError = childTestError();
        AbstractDownloadPersistentInfo two = failed;
        two.rarelySet.edit().childrenDownloadsIds = {21};
        rig.storeChild(1, 2, two);
        rig.storeChild(1, 3, failed);
        rig.storeChild(2, 21, failed);
        rig.store(9, failed);
        // Keeps a query from finishing, so that 3 is still running when the errors are cleared.
        rig.configure = [](BuildingFakeDownload& d) { d.holdQuery = true; };
        rig.startEngine();
        // Downloads 2 and 21 are left out, so their errors have to be cleared in the stored
        // records without a live object.
        rig.manager->animateDownloads({1, 3});
        rig.live(3)->doCommand(AdcQueryInfo);
        QVERIFY(rig.live(3)->isRunning());

        rig.childManager(1)->clearDownloadsErrors();
        QCOMPARE(rig.infos->info(2).lastError->code, 0);
        QCOMPARE(rig.infos->info(21).lastError->code, 0);
        QCOMPARE(rig.live(3)->lastError().code, childTestError().code);
        // Download 9 is stopped and failed too, but is no descendant of 1, so its error stays.
        QCOMPARE(rig.infos->info(9).lastError->code, childTestError().code);
    }

    // A manager that outlives the downloads manager refuses and does nothing.
    void managerOutlivingTheEngine()
    {
        ChildDownloadsRig rig;
        rig.store(1, ChildDownloadsRig::mediaRecord({2}));
        rig.storeChild(1, 2);
        rig.startEngine();
        rig.manager->animateDownloads({1});
        // This handle keeps the child manager alive once the chief and the parent's engine are
        // gone.
        const auto manager = rig.childManager(1);
        const QWeakPointer<AbstractDownloadsManager> downloadsManager = rig.manager;
        // Each of these could hold the downloads manager, so they are dropped before it. The weak
        // pointer then proves that nothing else kept it alive, without which the rest would test a
        // working engine.
        rig.chief.reset();
        rig.topmost.reset();
        rig.changer.reset();
        rig.manager.reset();
        QVERIFY(!downloadsManager);

        auto child = newChild(50, 1);
        const QPointer<BuildingFakeDownload> watch = child.get();
        QVERIFY(!manager->addDownload(std::move(child)));
        // The child is destroyed here too, although there is no engine left to take it.
        QVERIFY(!watch);
        manager->animateDownloads({2});
        QVERIFY(!rig.pack->download(2));
        QVERIFY(!rig.infos->contains(50));
        manager->clearDownloadsErrors();
        QVERIFY(!manager->downloadInfoChanger(2));
        manager->removeDownloads({2}, false, QString());
        // The pack and the stored records outlive the engine, which is how the test can see that
        // the calls changed nothing.
        QVERIFY(rig.infos->contains(2));
    }
};

// The moc include below is needed because the Q_OBJECT class is declared in a source file and not
// in a header.
QTEST_MAIN(TestChildDownloads)
#include "tst_childdownloads.moc"
