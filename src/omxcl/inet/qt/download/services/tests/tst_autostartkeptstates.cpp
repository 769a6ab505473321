// A pass keeps what it read of each queued download between passes; after
// any sequence of record and run-time changes, moves in the queue and changes
// made on another thread its candidates must be those a pass that kept
// nothing makes from the same records.
#include "abstractdownloadsautostartmanager.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadssortedpersistentinfos.h"
#include "qt/misc/qtforbiddenstoragesmanager.h"

#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <memory>

namespace {

using Pass = AbstractDownloadsAutoStartPass;
using Candidate = Pass::AutoStartCandidate;

constexpr quint64 s_keptFinal = 0x1, s_keptFinished = 0x2, s_keptPostFinished = 0x40;
constexpr quint64 s_keptRtAllowed = 0x200, s_keptRtChecked = 0x4000;

AbstractDownloadPersistentInfo keptRecord(qint64 order, quint64 flags)
{
    AbstractDownloadPersistentInfo info;
    info.createdBy = 1;
    info.order = order;
    info.flags = flags;
    info.moduleUid = QStringLiteral("downloadsweb");
    // Three servers, and sizes, so that the kept server and what is left are compared too.
    info.source.url = QUrl(QStringLiteral("https://host%1.example/f%2").arg(qAbs(order) % 3).arg(order));
    AbstractDownloadFileInfo file;
    file.size = 1000 + qAbs(order);
    file.sections = {{0, file.size, qAbs(order) % 4 * 100}};
    info.files = {file};
    return info;
}

// In place, as the engine's writers change records: the record keeps its
// address.
void editRecord(AbstractDownloadsInfosKeeper& infos, qint64 id,
                const std::function<void(AbstractDownloadPersistentInfo&)>& change)
{
    {
        const auto lock = infos.writeLock();
        const auto ref = infos.rwInfoRefNoLock(id);
        if (!ref.rwInfo())
            return;
        change(*ref.rwInfo());
    }
    infos.notifyChangedOutside({id}, false);
}

struct KeptRig
{
    KeptRig()
    {
        AbstractDownloadsInfosKeeper::InfosHash records;
        AbstractDownloadsRunTimeInfosKeeper::InfosList runTimes;
        for (qint64 id = 1; id <= 60; ++id) {
            auto info = keptRecord(id, id % 7 == 0 ? s_keptFinal | s_keptFinished : s_keptFinal);
            // Every tenth is a parent of the two after it.
            if (id % 10 == 1) {
                info.rarelySet.edit().childrenDownloadsIds = {id + 1, id + 2};
            } else if (id % 10 == 2 || id % 10 == 3) {
                info.createdBy = 0;
                info.parentDownloadId = id - id % 10 + 1;
            }
            records.insert(id, AbstractDownloadsInfosKeeper::InfoPtr::create(info));
            AbstractDownloadRunTimeInfo runTime;
            // Few may start, so that the bound of a pass stays low and the
            // places above it keep what earlier passes read.
            runTime.flags = id % 5 == 0 || id > 15 ? s_keptRtChecked : s_keptRtAllowed | s_keptRtChecked;
            runTime.storageId = int(id % 3);
            runTimes.append({id, runTime});
        }
        runTime->reset(runTimes);
        infos->reset(records);
        view = QSharedPointer<AbstractDownloadsSortedPersistentInfos>::create(
            infos, runTime, nullptr, nullptr, true, AbstractDownloadPersistentInfoSortByPlusOrder{AdpiSortByOrder, 0},
            AbstractDownloadsSortedPersistentInfos::Filter(), quint8(0));
        kept = makeManager();
    }

    std::unique_ptr<AbstractDownloadsAutoStartManager> makeManager()
    {
        auto manager = std::make_unique<AbstractDownloadsAutoStartManager>(nullptr, infos, view, runTime, nullptr,
                                                                           nullptr, nullptr, nullptr, nullptr, storages,
                                                                           nullptr);
        // What is left is read only where small downloads may start.
        AbstractDownloadsAutoStartManager::Settings settings;
        settings.maxAdditionalSmallDownloads = 1;
        manager->setSettings(settings);
        // The candidates of the whole walk are compared.
        manager->pass().setStopsEarly(false);
        return manager;
    }

    // With `fromBound` the pass starts where the last decision left the
    // bound, as passes do between changes, and leaves the places above it.
    QList<Candidate> candidates(AbstractDownloadsAutoStartManager& manager, bool fromBound = false)
    {
        if (!fromBound)
            manager.resetProcessingBound();
        auto snapshot = manager.pass().buildSnapshot();
        const QList<Candidate> result = snapshot.candidates;
        manager.pass().decide(snapshot);
        manager.pass().recycle(std::move(snapshot));
        return result;
    }

    void edit(qint64 id, const std::function<void(AbstractDownloadPersistentInfo&)>& change)
    {
        editRecord(*infos, id, change);
    }

    QSharedPointer<AbstractDownloadsInfosKeeper> infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTime =
        QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
    QSharedPointer<QtForbiddenStoragesManager> storages = QSharedPointer<QtForbiddenStoragesManager>::create();
    QSharedPointer<AbstractDownloadsSortedPersistentInfos> view;
    std::unique_ptr<AbstractDownloadsAutoStartManager> kept;
};

// What candidates take from the records, as one comparable text; with
// `only`, of those ids alone, by id.
QString keptText(QList<Candidate> candidates, const QList<Candidate>* only = nullptr)
{
    if (only) {
        QSet<qint64> ids;
        for (const Candidate& c : *only)
            ids.insert(c.id);
        candidates.removeIf([&](const Candidate& c) { return !ids.contains(c.id); });
        std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) { return a.id < b.id; });
    }
    QStringList rows;
    for (const Candidate& c : std::as_const(candidates)) {
        rows << QStringLiteral("%1@%2 p%3 m%4 h%5 c%6 f%7 F%8 a%9 k%10 r%11 l%12 s%13:%14")
                    .arg(c.id)
                    .arg(c.index)
                    .arg(c.parentId)
                    .arg(c.moduleUid)
                    .arg(c.hidden)
                    .arg(c.hasChildren)
                    .arg(c.isFinalDownload)
                    .arg(c.isFinished)
                    .arg(c.allowedToStart)
                    .arg(c.allowanceChecked)
                    .arg(c.reason)
                    .arg(c.bytesLeft)
                    .arg(c.usesConnections ? c.server.host : QString())
                    .arg(c.usesConnections ? c.server.port : 0);
    }
    return rows.join(QLatin1Char('\n'));
}

// A queue of mostly quiet downloads (final, checked, allowed, no family),
// with some of every kind a pass must not skip among them.
struct EarlyStopRig
{
    // `mixed`: with downloads of every kind among the quiet ones, and small ones.
    // `batches`: most of the quiet ones (all, unless mixed) are shown children of that many
    // parents, as a list of links handed over makes them; the parents head
    // the queue, or with `foot` the last lies at its foot, where no place
    // below it is left to the decision.
    EarlyStopRig(quint32 seed, int count, bool mixed = true, int batches = 0, bool foot = false)
        : rng(seed), mixed(mixed)
    {
        AbstractDownloadsInfosKeeper::InfosHash records;
        AbstractDownloadsRunTimeInfosKeeper::InfosList runTimes;
        QList<QList<qint64>> children(batches);
        // Of every kind at the queue's head, quiet below it; the rounds' changes
        // put others anywhere.
        for (qint64 id = 1; id <= count; ++id) {
            const bool kinds = mixed && id > count * 3 / 4;
            auto info = randomRecord(id, kinds);
            if (batches > 0 && !kinds && (!mixed || rng.bounded(4))) {
                const int parent = int(rng.bounded(batches));
                info.parentDownloadId = count + 1 + parent;
                info.createdBy = 1;
                children[parent].append(id);
            }
            records.insert(id, AbstractDownloadsInfosKeeper::InfoPtr::create(info));
            runTimes.append({id, randomRunTime(kinds)});
        }
        for (int parent = 0; parent < batches; ++parent) {
            const qint64 id = count + 1 + parent;
            auto info = keptRecord(foot && parent == batches - 1 ? -10 : count + 10 + parent, s_keptFinal);
            info.rarelySet.edit().childrenDownloadsIds = children[parent];
            records.insert(id, AbstractDownloadsInfosKeeper::InfoPtr::create(info));
            runTimes.append({id, randomRunTime(false)});
        }
        runTime->reset(runTimes);
        infos->reset(records);
        view = QSharedPointer<AbstractDownloadsSortedPersistentInfos>::create(
            infos, runTime, nullptr, nullptr, true, AbstractDownloadPersistentInfoSortByPlusOrder{AdpiSortByOrder, 0},
            AbstractDownloadsSortedPersistentInfos::Filter(), quint8(0));
        AbstractDownloadsAutoStartManager::Settings settings;
        settings.maxDownloads = int(rng.bounded(1, 5));
        settings.maxAdditionalSmallDownloads = int(rng.bounded(3));
        settings.maxAdditionalQueryInfoDownloads = int(rng.bounded(3));
        for (auto* manager : {&early, &whole}) {
            *manager = std::make_unique<AbstractDownloadsAutoStartManager>(nullptr, infos, view, runTime, nullptr, nullptr,
                                                                           nullptr, nullptr, nullptr, storages, nullptr);
            (*manager)->setSettings(settings);
        }
        whole->pass().setStopsEarly(false);
    }

    AbstractDownloadPersistentInfo randomRecord(qint64 id, bool kinds)
    {
        auto info = keptRecord(id, s_keptFinal);
        // Small ones below the head only: what starts as small comes from there.
        info.files[0].size = kinds || !mixed || rng.bounded(20) ? 1000000 + rng.bounded(1000) : rng.bounded(1, 40000);
        info.files[0].sections = {{0, info.files[0].size, 0}};
        switch (kinds ? rng.bounded(30) : 30) {
        case 0:
            info.flags = 0;
            break;
        case 1:
            info.flags |= s_keptFinished | s_keptPostFinished;
            break;
        case 2:
            info.flags |= s_keptFinished;
            break;
        case 3:
            info.createdBy = 0;
            info.parentDownloadId = qMax<qint64>(1, id - 1 - rng.bounded(5));
            break;
        case 4:
            info.rarelySet.edit().childrenDownloadsIds = {id + 1};
            break;
        default:
            // Hidden without a parent, as links handed over are: a hidden slot.
            if (!rng.bounded(3))
                info.createdBy = 0;
            break;
        }
        return info;
    }

    AbstractDownloadRunTimeInfo randomRunTime(bool kinds)
    {
        AbstractDownloadRunTimeInfo info;
        // One not checked yet holds every start after it: rare.
        const int kind = kinds ? int(rng.bounded(60)) : 9;
        info.flags = kind == 0 ? 0 : kind < 5 ? s_keptRtChecked : s_keptRtAllowed | s_keptRtChecked;
        info.storageId = int(rng.bounded(3));
        return info;
    }

    void edit(qint64 id, const std::function<void(AbstractDownloadPersistentInfo&)>& change)
    {
        editRecord(*infos, id, change);
    }

    static Pass::AutoStartDecision decide(AbstractDownloadsAutoStartManager& manager)
    {
        auto snapshot = manager.pass().buildSnapshot();
        const Pass::AutoStartDecision decision = manager.pass().decide(snapshot);
        manager.pass().recycle(std::move(snapshot));
        return decision;
    }

    QRandomGenerator rng;
    bool mixed = true;
    QSharedPointer<AbstractDownloadsInfosKeeper> infos = QSharedPointer<AbstractDownloadsInfosKeeper>::create();
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTime =
        QSharedPointer<AbstractDownloadsRunTimeInfosKeeper>::create();
    QSharedPointer<QtForbiddenStoragesManager> storages = QSharedPointer<QtForbiddenStoragesManager>::create();
    QSharedPointer<AbstractDownloadsSortedPersistentInfos> view;
    std::unique_ptr<AbstractDownloadsAutoStartManager> early;
    std::unique_ptr<AbstractDownloadsAutoStartManager> whole;
};

QString decisionText(const Pass::AutoStartDecision& d, int bound)
{
    const auto ids = [](const QList<qint64>& list) {
        QStringList out;
        for (qint64 id : list)
            out << QString::number(id);
        return out.join(QLatin1Char(','));
    };
    QStringList reasons;
    for (int reason : d.toStopReasons)
        reasons << QString::number(reason);
    return QStringLiteral("start %1 query %2 stop %3 (%4) delay %5 bound %6")
        .arg(ids(d.toStart), ids(d.toQuery), ids(d.toStopIds), reasons.join(QLatin1Char(',')))
        .arg(d.delay)
        .arg(bound);
}

} // namespace

class TstAutoStartKeptStates : public QObject
{
    Q_OBJECT

private slots:
    // Passes that stop once the rest of the queue cannot change them decide
    // as passes over the whole queue, through the changes a queue meets: the
    // downloads started finish, others change, move, come and go.
    void earlyStopDecidesAsTheWholeWalk_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("batches");
        QTest::addColumn<bool>("foot");
        QTest::addColumn<bool>("mixed");
        for (quint32 seed : {1u, 7u, 19u, 83u, 101u, 2024u, 31337u, 65521u})
            QTest::newRow(qPrintable(QString::number(seed))) << seed << 0 << false << true;
        // Shown children left to the decision: one waiting child per parent
        // in place order, the others after every other candidate.
        for (quint32 seed : {3u, 11u, 59u, 4099u, 27449u, 50021u})
            QTest::newRow(qPrintable(QStringLiteral("batches %1").arg(seed))) << seed << int(seed % 3 + 1) << false << true;
        for (quint32 seed : {5u, 877u})
            QTest::newRow(qPrintable(QStringLiteral("a batch at the foot %1").arg(seed))) << seed << 2 << true << true;
        // Below a head of every kind, only children and downloads of their own.
        for (quint32 seed : {13u, 401u, 9001u})
            QTest::newRow(qPrintable(QStringLiteral("batches only %1").arg(seed))) << seed << 1 << false << false;
    }
    void earlyStopDecidesAsTheWholeWalk()
    {
        QFETCH(quint32, seed);
        QFETCH(int, batches);
        QFETCH(bool, foot);
        QFETCH(bool, mixed);
        EarlyStopRig rig(seed, 400, mixed, batches, foot);
        qint64 nextId = 1000;
        int stoppedEarly = 0;
        for (int round = 0; round < 120; ++round) {
            // Else from the bound the last pass left, as passes between changes.
            if (round % 4 == 0) {
                rig.early->resetProcessingBound();
                rig.whole->resetProcessingBound();
            }
            const Pass::AutoStartDecision early = EarlyStopRig::decide(*rig.early);
            const Pass::AutoStartDecision whole = EarlyStopRig::decide(*rig.whole);
            QCOMPARE(decisionText(early, rig.early->processingBound()),
                     decisionText(whole, rig.whole->processingBound()));
            stoppedEarly += rig.early->pass().lastWalked() < rig.whole->pass().lastWalked();
            // What was started ends; a change somewhere else in the queue.
            // A list's parent goes on while its children run and end, as it
            // does in the engine: the walks start above the finished children.
            for (qint64 id : early.toStart) {
                if (id <= 400 || id >= 1000)
                    rig.edit(id, [](auto& info) { info.flags |= s_keptFinished; });
            }
            // Mostly at the head, where a queue's changes are.
            const qint64 id = rig.rng.bounded(4) ? rig.rng.bounded(301, 401) : rig.rng.bounded(1, 401);
            // Adds and removes move every place above them: rarer.
            switch (rig.rng.bounded(16)) {
            case 0:
                rig.edit(id, [](auto& info) { info.flags ^= s_keptFinal; });
                break;
            case 1:
                rig.runTime->updateFlags(id, rig.rng.bounded(2) ? s_keptRtChecked : s_keptRtAllowed | s_keptRtChecked,
                                         s_keptRtAllowed | s_keptRtChecked);
                break;
            case 2: {
                const qint64 order = rig.rng.bounded(-50, 450);
                rig.edit(id, [order](auto& info) { info.order = order; });
                QVERIFY(QMetaObject::invokeMethod(rig.view.get(), "sortSorted"));
                break;
            }
            case 3: {
                const qint64 done = rig.rng.bounded(1000);
                rig.edit(id, [done](auto& info) { info.files[0].sections[0].done = done; });
                break;
            }
            case 4:
                rig.infos->add(nextId, rig.randomRecord(nextId, true));
                ++nextId;
                break;
            case 5:
                rig.infos->remove({id});
                break;
            case 6:
                // The user restarts a finished one.
                rig.edit(id, [](auto& info) { info.flags &= ~s_keptFinished; });
                break;
            default:
                // Rounds of no change but the ends.
                break;
            }
        }
        // The early stops were taken, not only the whole walks.
        if (!foot)
            QVERIFY2(stoppedEarly >= 1, qPrintable(QString::number(stoppedEarly)));
    }

    // A pass over a quiet queue with its slots full walks the downloads it
    // takes into account and a few more, not the queue; also where the queue
    // is the children of a list of links.
    void quietQueuePassWalksItsHead_data()
    {
        QTest::addColumn<int>("batches");
        QTest::newRow("single downloads") << 0;
        QTest::newRow("one batch's children") << 1;
    }
    void quietQueuePassWalksItsHead()
    {
        QFETCH(int, batches);
        EarlyStopRig rig(5, 2000, false, batches);
        quint64 early = 0;
        quint64 whole = 0;
        quint64 madeAfterFirst = 0;
        constexpr int rounds = 50;
        rig.early->resetProcessingBound();
        rig.whole->resetProcessingBound();
        for (int round = 0; round < rounds; ++round) {
            const quint64 madeBefore = rig.early->pass().candidatesMadeCount();
            const Pass::AutoStartDecision decision = EarlyStopRig::decide(*rig.early);
            EarlyStopRig::decide(*rig.whole);
            if (round > 0) {
                early += quint64(rig.early->pass().lastWalked());
                madeAfterFirst += rig.early->pass().candidatesMadeCount() - madeBefore;
            }
            whole += quint64(rig.whole->pass().lastWalked());
            for (qint64 id : decision.toStart) {
                if (id <= 2000)
                    rig.edit(id, [](auto& info) { info.flags |= s_keptFinished; });
            }
        }
        qInfo("entries walked after the first pass: %llu stopping early, %llu walking whole", early, whole);
        // Up to four shown and eight hidden slots, a third of the queue hidden:
        // a few hundred a pass, not the 2,000 of the queue.
        QVERIFY2(early <= quint64(rounds) * 400, qPrintable(QString::number(early)));
        // Nor does it make (and then destroy) a candidate for each of them.
        QVERIFY2(madeAfterFirst <= early, qPrintable(QString::number(madeAfterFirst)));
        QVERIFY2(whole >= quint64(rounds) * 1500, qPrintable(QString::number(whole)));
    }

    void keptStatesFollowEveryChange()
    {
        KeptRig rig;
        rig.storages->forbidStorage(2, true);
        QRandomGenerator rng(4411);
        QCOMPARE(keptText(rig.candidates(*rig.kept)), keptText(rig.candidates(*rig.makeManager())));
        for (int round = 0; round < 200; ++round) {
            const qint64 id = rng.bounded(1, 61);
            switch (round % 6) {
            case 0:
                rig.edit(id, [](auto& info) { info.flags ^= s_keptFinished | s_keptPostFinished; });
                break;
            case 1:
                rig.runTime->updateFlags(id, rng.bounded(4) ? s_keptRtChecked : s_keptRtAllowed | s_keptRtChecked,
                                         s_keptRtAllowed | s_keptRtChecked);
                break;
            case 2: {
                // Moves the download in the queue.
                const qint64 order = rng.bounded(-50, 120);
                rig.edit(id, [order](auto& info) { info.order = order; });
                QVERIFY(QMetaObject::invokeMethod(rig.view.get(), "sortSorted"));
                break;
            }
            case 3:
                rig.runTime->setStorageId(id, int(rng.bounded(3)));
                // Progress and another server, in place.
                rig.edit(id, [&rng](auto& info) {
                    info.files[0].sections[0].done = rng.bounded(info.files[0].size);
                    info.source.url.setHost(QStringLiteral("moved%1.example").arg(rng.bounded(2)));
                });
                break;
            case 4: {
                // From another thread: the state is forgotten there.
                std::unique_ptr<QThread> thread(QThread::create([&rig, id] {
                    rig.edit(id, [](auto& info) { info.flags ^= s_keptFinal; });
                }));
                thread->start();
                QVERIFY(thread->wait(5000));
                QCoreApplication::processEvents();
                break;
            }
            default:
                // A record put in another's place.
                rig.infos->remove({id});
                rig.infos->add(id, keptRecord(rng.bounded(-50, 120), s_keptFinal));
                break;
            }
            const QList<Candidate> kept = rig.candidates(*rig.kept, round % 3 != 0);
            QCOMPARE(keptText(kept, &kept), keptText(rig.candidates(*rig.makeManager()), &kept));
        }
        // All records replaced at once.
        AbstractDownloadsInfosKeeper::InfosHash fresh;
        for (qint64 id = 1; id <= 30; ++id)
            fresh.insert(id, AbstractDownloadsInfosKeeper::InfoPtr::create(keptRecord(-id, s_keptFinal | s_keptFinished)));
        rig.infos->reset(fresh);
        QCOMPARE(keptText(rig.candidates(*rig.kept)), keptText(rig.candidates(*rig.makeManager())));
    }

    // Each add below the queue moves every place: the states move along, so
    // a pass after each add reads the added record alone, and the candidates
    // still match those made from nothing kept.
    void addsBelowTheQueueReadOnlyTheirRecords()
    {
        KeptRig rig;
        rig.candidates(*rig.kept);
        const quint64 before = rig.kept->pass().recordReadsCount();
        constexpr int adds = 40;
        for (int i = 0; i < adds; ++i) {
            rig.infos->add(100 + i, keptRecord(-100 - i, s_keptFinal));
            const QList<Candidate> kept = rig.candidates(*rig.kept);
            QCOMPARE(kept.size(), 61 + i);
            QVERIFY(std::any_of(kept.cbegin(), kept.cend(), [i](const Candidate& c) { return c.id == 100 + i; }));
        }
        const quint64 reads = rig.kept->pass().recordReadsCount() - before;
        // One read per added record; reading each walked entry is over 3,000.
        QVERIFY2(reads <= quint64(adds), qPrintable(QString::number(reads)));
        QCOMPARE(keptText(rig.candidates(*rig.kept)), keptText(rig.candidates(*rig.makeManager())));
    }

    // The queue's storages alternate (1, 2, 0, ...) and one is forbidden: a
    // download to start is held for its own storage alone, whichever storage
    // the download before it was on, and again after the storage is allowed.
    void forbiddenStorageHoldsItsOwnDownloads()
    {
        KeptRig rig;
        const auto reasonsByStorage = [&rig]() {
            QMap<int, QSet<int>> reasons;
            for (const Candidate& c : rig.candidates(*rig.kept)) {
                if (c.allowedToStart && !c.isFinished)
                    reasons[int(c.id % 3)].insert(c.reason);
            }
            return reasons;
        };
        rig.storages->forbidStorage(2, true);
        QMap<int, QSet<int>> reasons = reasonsByStorage();
        QCOMPARE(reasons.value(2), QSet<int>{Pass::StorageForbidden});
        QVERIFY(!reasons.value(0).contains(Pass::StorageForbidden));
        QVERIFY(!reasons.value(1).contains(Pass::StorageForbidden));
        QVERIFY(!reasons.value(1).isEmpty());
        rig.storages->forbidStorage(2, false);
        rig.storages->forbidStorage(0, true);
        reasons = reasonsByStorage();
        QCOMPARE(reasons.value(0), QSet<int>{Pass::StorageForbidden});
        QVERIFY(!reasons.value(2).contains(Pass::StorageForbidden));
        QVERIFY(!reasons.value(1).contains(Pass::StorageForbidden));
    }
};

QTEST_GUILESS_MAIN(TstAutoStartKeptStates)
#include "tst_autostartkeptstates.moc"
