// A pass writes its candidates over those of the pass before, and notes what
// the decision's first walk looks for while it makes them. Whatever a place
// held before (a running download with its server, bytes left read for small
// downloads, a child put at the end, another download), every field of every
// candidate and the decision must be those of a manager that reuses nothing
// and whose decision walks the candidates itself.
#include "abstractdownloadsautostartmanager.h"
#include "abstractdownloadsisautostartallowedmanager.h"
#include "inet/qt/download/manager/abstractdownloadssortedpersistentinfos.h"
#include "managerrig.h"
#include "qt/misc/qtforbiddenstoragesmanager.h"

#include <QRandomGenerator>
#include <QTest>
#include <memory>

namespace {

using Pass = AbstractDownloadsAutoStartPass;
using Candidate = Pass::AutoStartCandidate;
using Settings = AbstractDownloadsAutoStartManager::Settings;

// Compares two auto-start managers over the same forty stored downloads: one kept for the whole
// test, whose passes write over earlier candidates, and one made anew for each comparison. Each
// round starts, stops or moves a download or changes the settings, lets the events run, then takes
// a pass from both. The managers share the records, the run time state and the sorted view, so a
// difference can come only from what the kept one carried over or from the notes for the first
// walk. Candidates are compared as text, decisions as lists of ids.
constexpr quint64 s_reuseFinal = 0x1, s_reuseFinished = 0x2, s_reuseAllowed = 0x4;

QString reuseText(const Candidate& c)
{
    // Each arg() fills the lowest marker left, so the calls must keep the order of the labels; a
    // new field needs the next number and a call at the end. Connections enter only by their
    // number.
    return QStringLiteral("%1@%2 p%3 m%4 r%5 h%6 c%7 o%8 a%9 k%10 s%11 f%12 F%13 R%14 P%15 C%16 S%17 g%18 "
                          "b%19 v%20 n%21 %22:%23 x%24 q%25")
        .arg(c.id)
        .arg(c.index)
        .arg(c.parentId)
        .arg(c.moduleUid)
        .arg(c.reason)
        .arg(c.hidden)
        .arg(c.hasChildren)
        .arg(c.childrenAsOne)
        .arg(c.allowedToStart)
        .arg(c.allowanceChecked)
        .arg(c.autoStopAllowed)
        .arg(c.isFinalDownload)
        .arg(c.isFinished)
        .arg(c.isRunning)
        .arg(c.serverPending)
        .arg(c.usesConnections)
        .arg(c.usesSlot)
        .arg(c.goodSpeed)
        .arg(c.bytesLeft)
        .arg(c.speed)
        .arg(c.samples)
        .arg(c.server.host)
        .arg(c.server.port)
        .arg(c.connections.size())
        .arg(c.connectionCount);
}

struct ReuseRig
{
    // All records and parent links are put in place before the rig starts; the view and the kept
    // manager, which need the started rig, follow.
    ReuseRig()
    {
        // Every eighth a parent of the two after it; every fifth finished.
        for (qint64 id = 1; id <= 40; ++id) {
            // Multiples of 3 are not final unless they are also multiples of 5: id 3 gets 0x4, id
            // 4 gets 0x5, and ids 5 and 15 get 0x7.
            quint64 flags = s_reuseAllowed | (id % 3 ? s_reuseFinal : 0);
            if (id % 5 == 0)
                flags |= s_reuseFinal | s_reuseFinished;
            auto info = ManagerRig::record(flags, QStringLiteral("downloadsprobe"));
            info.createdBy = 1;
            info.order = id;
            // The port spreads the downloads over three servers, 8081 to 8083 (id 4 gets 8082), so
            // a place that is written over often changes its server too.
            info.source.url = QUrl(QStringLiteral("test://dsd:%1/r%2?size=100g&from=2m&to=100k&interval=3s")
                                       .arg(8081 + id % 3)
                                       .arg(id));
            AbstractDownloadFileInfo file;
            file.path = QStringLiteral("f%1.bin").arg(id);
            file.size = 1'000'000 * id;
            // The last value is the whole size for a finished download and a thousandth of it
            // otherwise: id 2 has 2000 of 2,000,000. Sizes differ by id, so a value left from
            // another download shows.
            file.sections = {{0, file.size, (flags & s_reuseFinished) ? file.size : 1000 * id}};
            info.files = {file};
            rig.store(id, info);
        }
        // Parents are 1, 9, 17, 25 and 33, the last with children 34 and 35. The children lose the
        // `createdBy` of 1 that every record got above.
        for (qint64 parent = 1; parent <= 33; parent += 8) {
            rig.parentOf(parent, {parent + 1, parent + 2});
            rig.serializer->stored[parent + 1].createdBy = 0;
            rig.serializer->stored[parent + 2].createdBy = 0;
        }
        rig.start();
        allowance = std::make_unique<AbstractDownloadsIsAutoStartAllowedManager>(rig.infos, rig.runTime, rig.locks,
                                                                                 nullptr, storages, nullptr);
        view = QSharedPointer<AbstractDownloadsSortedPersistentInfos>::create(
            rig.infos, rig.runTime, nullptr, nullptr, true, AbstractDownloadPersistentInfoSortByPlusOrder{AdpiSortByOrder, 0},
            AbstractDownloadsSortedPersistentInfos::Filter(), quint8(0));
        kept = makeManager();
    }

    // Takes the settings as they are at the call, so a fresh manager follows the rig's latest ones
    // by itself.
    std::unique_ptr<AbstractDownloadsAutoStartManager> makeManager()
    {
        auto manager = std::make_unique<AbstractDownloadsAutoStartManager>(
            rig.manager, rig.infos, view, rig.runTime, nullptr, nullptr, rig.locks, nullptr, nullptr, storages,
            rig.modules);
        manager->setSettings(settings);
        // The candidates of the whole walk are compared.
        manager->pass().setStopsEarly(false);
        return manager;
    }

    struct PassResult
    {
        QStringList candidates;
        QList<qint64> toStart, toQuery, toStop;
    };
    // With `ownWalk` the decision finds what its first walk looks for itself.
    static PassResult pass(AbstractDownloadsAutoStartManager& manager, bool ownWalk)
    {
        manager.resetProcessingBound();
        auto snapshot = manager.pass().buildSnapshot();
        PassResult result;
        // Turned into text now, because the snapshot is moved away at the end and its places may
        // be written over by the next pass.
        for (const Candidate& c : std::as_const(snapshot.candidates))
            result.candidates << reuseText(c);
        // Drops the notes made along with the candidates, so the decision has to walk them itself.
        if (ownWalk)
            snapshot.firstWalk.reset();
        const auto decision = manager.pass().decide(snapshot);
        result.toStart = decision.toStart;
        result.toQuery = decision.toQuery;
        result.toStop = decision.toStopIds;
        // Hands the candidates back to the manager for its next pass. Without this the kept
        // manager would have no old places to write over, and the test would compare nothing of
        // interest.
        manager.pass().recycle(std::move(snapshot));
        return result;
    }

    void move(qint64 id, qint64 order)
    {
        {
            // The lock ends with this block, before the change is told, so listeners that read the
            // records do not run under it.
            const auto lock = rig.infos->writeLock();
            const auto ref = rig.infos->rwInfoRefNoLock(id);
            if (!ref.rwInfo())
                return;
            ref.rwInfo()->order = order;
        }
        rig.infos->notifyChangedOutside({id}, false);
        // Called by name and, within one thread, run at once, so the view is in its new order when
        // this returns. A failed check leaves only this helper; the caller goes on.
        QVERIFY(QMetaObject::invokeMethod(view.get(), "sortSorted"));
    }

    ManagerRig rig;
    QSharedPointer<QtForbiddenStoragesManager> storages = QSharedPointer<QtForbiddenStoragesManager>::create();
    std::unique_ptr<AbstractDownloadsIsAutoStartAllowedManager> allowance;
    QSharedPointer<AbstractDownloadsSortedPersistentInfos> view;
    // Shared by both managers; after a change the kept one must be given it again, as the test
    // does.
    Settings settings{3};
    // Declared last and so destroyed first, before the view and storages it was given.
    std::unique_ptr<AbstractDownloadsAutoStartManager> kept;
};

} // namespace

class TstAutoStartReuse : public QObject
{
    Q_OBJECT

private slots:
    void reusedCandidatesAreFreshOnes()
    {
        ReuseRig rig;
        // A fixed seed, so that each run makes the same choices and a failing round can be
        // repeated.
        QRandomGenerator rng(2917);
        int running = 0;
        for (int round = 0; round < 120; ++round) {
            // The upper bound is left out: this gives 1 to 40, the stored ids.
            const qint64 id = rng.bounded(1, 41);
            switch (round % 4) {
            case 0:
                rig.rig.manager->doDownloadCommand(id, AdcStart);
                break;
            case 1:
                rig.rig.manager->doDownloadCommand(id, AdcStop);
                break;
            case 2:
                // Bytes left are read only while small downloads may start.
                rig.settings.maxAdditionalSmallDownloads = rig.settings.maxAdditionalSmallDownloads ? 0 : 2;
                rig.kept->setSettings(rig.settings);
                break;
            default:
                rig.move(id, rng.bounded(-10, 50));
                break;
            }
            // Lets queued work from the change finish before either pass. No events are run by the
            // test between the two passes, so both are taken over the same state.
            QCoreApplication::processEvents();
            running = std::max(running, int(rig.rig.pack->runningDownloadsIds().size()));
            const auto reused = ReuseRig::pass(*rig.kept, false);
            const auto fresh = ReuseRig::pass(*rig.makeManager(), true);
            QCOMPARE(reused.candidates, fresh.candidates);
            QCOMPARE(reused.toStart, fresh.toStart);
            QCOMPARE(reused.toQuery, fresh.toQuery);
            QCOMPARE(reused.toStop, fresh.toStop);
        }
        // Places held by running downloads were written over by waiting ones.
        QVERIFY(running >= 3);
        // Ends with every download told to stop, so places last filled by running ones are checked
        // once more with none meant to run.
        for (qint64 id = 1; id <= 40; ++id)
            rig.rig.manager->doDownloadCommand(id, AdcStop);
        QCoreApplication::processEvents();
        QCOMPARE(ReuseRig::pass(*rig.kept, false).candidates, ReuseRig::pass(*rig.makeManager(), true).candidates);
    }
};

QTEST_GUILESS_MAIN(TstAutoStartReuse)
#include "tst_autostartreuse.moc"
