/*
 * Checks that a tracker's id sets and signals follow the downloads' records, run-time records and
 * parent summaries. A fixture owns the three sources, the tracker, a log of its signals and a list
 * of captured delayed calls, so tests run "timers" by hand instead of waiting. A table of scripted
 * cases compares the exact signal sequence. The larger tests compare sets with computed ones or
 * with those of a second tracker built over the same sources. The fixture's tracker exists only
 * after start(), and what the sources held before that call is read by the constructor.
 */
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "inet/qt/download/manager/abstractparentdownloadssumminfosource.h"
#include "signallog.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QTest>
#include <functional>
#include <thread>

using Keeper = AbstractDownloadsInfosKeeper;
using RtKeeper = AbstractDownloadsRunTimeInfosKeeper;
using Tracker = AbstractDownloadsTracker;
using Info = AbstractDownloadPersistentInfo;
using RtInfo = AbstractDownloadRunTimeInfo;
using Summ = AbstractDownloadSummInfo;

namespace {

// Records here carry both bits or neither, so testing `flags & Finished` for non-zero is enough to
// tell them apart.
constexpr quint64 Finished = Info::FlagFinalDownload | Info::FlagFinished;
// A record with this bit alone still counts as non-finished: the case that stops such a download
// expects nonFinishedDownloadsRunning(false).
constexpr quint64 Started = Info::FlagFinishedWithNoError;

// Summaries come from a plain hash that tests fill directly. It has no mutex, so it must not be
// changed while another thread reads it. It needs no Q_OBJECT because the signal it emits belongs
// to the base class.
class FakeSummInfoSource : public AbstractParentDownloadsSummInfoSource
{
public:
    QHash<qint64, Summ> summaries;

    bool hasSummInfo(qint64 id) const override { return summaries.contains(id); }
    // An unknown id yields a default-constructed summary, so a caller that must tell "none" from
    // "default" asks hasSummInfo() first.
    Summ summInfo(qint64 id) const override { return summaries.value(id); }
    // There is nothing to lock, so the lock is an empty one and the NoLock variants simply forward
    // to the ordinary ones.
    QtReadLock readLock() const override { return {}; }
    bool hasSummInfoNoLock(qint64 id) const override { return hasSummInfo(id); }
    Summ summInfoNoLock(qint64 id) const override { return summInfo(id); }

    void set(qint64 id, const Summ& summ)
    {
        // Stored before the signal goes out, because a directly connected slot reads the summary
        // back while the signal is being emitted.
        summaries.insert(id, summ);
        emit parentSummInfoChanged({id});
    }
};

// The delayed-call starter and the signal log are tied to this object's address, so a fixture must
// stay where it was built while its tracker lives. Keepers are declared before the tracker and so
// are destroyed after it.
struct Fixture
{
    QSharedPointer<Keeper> infos = QSharedPointer<Keeper>::create();
    QSharedPointer<RtKeeper> runTime = QSharedPointer<RtKeeper>::create();
    QSharedPointer<FakeSummInfoSource> summaries = QSharedPointer<FakeSummInfoSource>::create();
    std::unique_ptr<Tracker> tracker;
    SignalLog log;
    // The context is held weakly: once that object is destroyed the pointer reads null and
    // fireTimers() skips the call.
    QList<std::pair<QPointer<QObject>, std::function<void()>>> timers;

    // May be called again on the same fixture: the new tracker is built over the current keepers,
    // then replaces the old one. Signals are watched only after construction, so anything emitted
    // by the constructor never reaches the log.
    void start(Tracker::ExcludeFn exclude)
    {
        tracker = std::make_unique<Tracker>(infos, runTime, summaries, std::move(exclude));
        tracker->setDelayedCallStarter([this](int delayMs, QObject* context, std::function<void()> call) {
            // Written into the same list as the signals, so an expected sequence also fixes at
            // which point among them a check was started, such as "timer(1000)" right after the
            // sets have settled.
            log.lines.append(QString("timer(%1)").arg(delayMs));
            timers.append({context, std::move(call)});
        });
        Tracker* t = tracker.get();
        log.watch(t, &Tracker::wasReset, "wasReset");
        log.watch(t, &Tracker::downloadRunning, "downloadRunning");
        log.watch(t, &Tracker::downloadBecameNonFinishedBeingFinishedBefore, "downloadBecameNonFinishedBeingFinishedBefore");
        log.watch(t, &Tracker::downloadsFinished, "downloadsFinished");
        log.watch(t, &Tracker::downloadsFailed, "downloadsFailed");
        log.watch(t, &Tracker::finishedDownloadsFailed, "finishedDownloadsFailed");
        log.watch(t, &Tracker::downloadsRunning, "downloadsRunning");
        log.watch(t, &Tracker::nonFinishedDownloadsRunning, "nonFinishedDownloadsRunning");
        log.watch(t, &Tracker::allDownloadsFinished, "allDownloadsFinished");
        log.watch(t, &Tracker::nonFinishedIdsChanged, "nonFinishedIdsChanged");
        log.watch(t, &Tracker::nonFinishedIdsWithAutoStartReseted, "nonFinishedIdsWithAutoStartReseted");
        log.watch(t, &Tracker::nonFinishedIdsWithAutoStartChanged, "nonFinishedIdsWithAutoStartChanged");
        log.watch(t, &Tracker::runningIdsChanged, "runningIdsChanged");
        log.watch(t, &Tracker::totalDownloadsCountChanged, "totalDownloadsCountChanged");
        log.watch(t, &Tracker::totalDownloadsWithNoParentCountChanged, "totalDownloadsWithNoParentCountChanged");
        log.watch(t, &Tracker::finishedIdsChanged, "finishedIdsChanged");
        log.watch(t, &Tracker::failedIdsChanged, "failedIdsChanged");
        log.watch(t, &Tracker::hasPostFinishedTasksIdsChanged, "hasPostFinishedTasksIdsChanged");
        log.watch(t, &Tracker::postFinishedTasksDisabledIdsChanged, "postFinishedTasksDisabledIdsChanged");
        log.watch(t, &Tracker::lockedIdsChanged, "lockedIdsChanged");
        log.watch(t, &Tracker::noResumeSupportIdsChanged, "noResumeSupportIdsChanged");
        log.watch(t, &Tracker::downloadingIdsChanged, "downloadingIdsChanged");
        log.watch(t, &Tracker::mergingFilesIdsChanged, "mergingFilesIdsChanged");
        log.watch(t, &Tracker::missingAllFilesIdsChanged, "missingAllFilesIdsChanged");
        log.watch(t, &Tracker::moduleUidIdsChanged, "moduleUidIdsChanged");
        log.watch(t, &Tracker::canBeStartedByUserIdsChanged, "canBeStartedByUserIdsChanged");
        log.watch(t, &Tracker::canBeStoppedByUserIdsChanged, "canBeStoppedByUserIdsChanged");
        log.watch(t, &Tracker::downloadsModulesUuidsChanged, "downloadsModulesUuidsChanged");
    }

    // Runs the all-finished checks started so far, as their timers would.
    void fireTimers()
    {
        // The list is emptied before the first call runs. A call that starts another check
        // therefore appends to the new list without disturbing this loop, and that check waits for
        // the next fireTimers().
        for (auto& [context, call] : std::exchange(timers, {})) {
            if (context)
                call();
        }
    }

    // The defaults matter to the expected logs: createdBy 1 is the value the scripted cases'
    // predicate keeps, and the non-empty module uid is why adding a plain record also reports
    // module changes.
    static Info record(quint64 flags, const QString& moduleUid = "web", int createdBy = 1,
                       QList<qint64> children = {})
    {
        Info r;
        r.flags = flags;
        r.moduleUid = moduleUid;
        r.createdBy = createdBy;
        r.rarelySet.edit().childrenDownloadsIds = children;
        return r;
    }

    // Records 1 to `count`, each made by `make`, added as one list.
    void addRecords(qint64 count, const std::function<Info(qint64 id)>& make)
    {
        QList<qint64> ids;
        QList<Info> records;
        for (qint64 id = 1; id <= count; ++id) {
            ids.append(id);
            records.append(make(id));
        }
        // The lists run in parallel: the record at position i belongs to the id at position i.
        infos->add(ids, records);
    }

    // Changes a record in place and then announces it, which covers single-field changes without
    // building a new record. The id must already be in the keeper, since the looked-up record is
    // dereferenced unchecked.
    void edit(qint64 id, const std::function<void(Info&)>& change)
    {
        {
            // The inner scope ends the write lock before the notification below. Listeners read
            // the keeper in response, and would block on a lock still held by their own thread.
            auto lock = infos->writeLock();
            change(*infos->rwInfoRefNoLock(id).rwInfo());
        }
        infos->notifyChangedOutside({id}, false);
    }

    // Sends a whole live state, not just the running flag. Leaving out `tasks` therefore clears
    // earlier ones: stopping a download that ran with AdtTransfer this way also makes the tracker
    // report downloadingIdsChanged.
    void setRunning(qint64 id, bool running, quint64 tasks = 0)
    {
        AbstractDownloadLiveState live;
        live.running = running;
        live.tasks = tasks;
        runTime->setLiveState(id, live);
    }

    // Works for an id that has no record yet. Cases call it before adding the download, so that
    // the flag is already there when the tracker first reads the record.
    void allowAutoStart(qint64 id) { runTime->changeFlags(id, RtInfo::FlagAutoStartAllowed, BfumAdd, false); }
};

// The names of the sets that differ from those of a fresh tracker over the same keepers.
QString setsAFreshTrackerReadsOtherwise(const Fixture& f)
{
    // Built without an exclude predicate, so the comparison is meaningful only if the fixture's
    // tracker was started without one too, and only after that tracker has handled every pending
    // change.
    Tracker fresh(f.infos, f.runTime, f.summaries, {});
    const Tracker& held = *f.tracker;
    QStringList out;
    // Generic because the getters return both plain id sets and hashes of sets. In a hash, a key
    // left behind with an empty set counts as a difference from a hash without that key.
    const auto compare = [&](const char* what, const auto& a, const auto& b) {
        if (a != b)
            out.append(what);
    };
    compare("all", held.allIds(), fresh.allIds());
    compare("no parent", held.idsWithNoParent(), fresh.idsWithNoParent());
    compare("finished", held.finishedIds(), fresh.finishedIds());
    compare("unfinished", held.nonFinishedIds(), fresh.nonFinishedIds());
    compare("automatic start", held.nonFinishedIdsWithAutoStart(), fresh.nonFinishedIdsWithAutoStart());
    compare("running", held.runningIds(), fresh.runningIds());
    compare("failed", held.failedIds(), fresh.failedIds());
    compare("post-finished tasks", held.hasPostFinishedTasksIds(), fresh.hasPostFinishedTasksIds());
    compare("tasks disabled", held.finishedIdsWithPostFinishedTasksDisabled(),
            fresh.finishedIdsWithPostFinishedTasksDisabled());
    compare("locks", held.runningTasksIds(), fresh.runningTasksIds());
    compare("no resume", held.noResumeSupportIds(), fresh.noResumeSupportIds());
    compare("downloading", held.downloadingIdsWithNoResumeSupport(), fresh.downloadingIdsWithNoResumeSupport());
    compare("merging", held.mergingFilesIds(), fresh.mergingFilesIds());
    compare("missing", held.missingAllFilesIds(), fresh.missingAllFilesIds());
    compare("modules", held.moduleUidIds(), fresh.moduleUidIds());
    compare("startable", held.canBeStartedByUserIds(), fresh.canBeStartedByUserIds());
    compare("stoppable", held.canBeStoppedByUserIds(), fresh.canBeStoppedByUserIds());
    return out.join(", ");
}

// One row of the scripted test. What `setup` causes is thrown away; what `script` causes must
// equal `expected` exactly, in content and order; `check` then looks at the sets. An empty `setup`
// or `check` is skipped.
struct TrackerCase
{
    const char* name;
    std::function<void(Fixture&)> setup;
    std::function<void(Fixture&)> script;
    QStringList expected;
    std::function<void(const Tracker&)> check = {};
    // Rows are filled by position, so a row that sets this must also give a `check` before it.
    bool excludeOthersDownloads = false;
};

const QList<TrackerCase>& trackerCases()
{
    // Built once and kept, so an index handed out while the rows are created still names the same
    // case when the test runs.
    static const QList<TrackerCase> cases = {
        {"added finished; its run-time record says running",
         [](Fixture& f) { f.setRunning(1, true); },
         [](Fixture& f) {
             // The live state was there before the record. When a finished download is added, that
             // state is not taken up: no running signal is expected and runningIds stays empty.
             f.infos->add(1, Fixture::record(Finished));
             f.fireTimers();
         },
         {"totalDownloadsCountChanged()", "totalDownloadsWithNoParentCountChanged()", "finishedIdsChanged()",
          "downloadsFinished(1)", "moduleUidIdsChanged()", "downloadsModulesUuidsChanged(1)", "timer(1000)",
          "allDownloadsFinished()"},
         [](const Tracker& t) { QVERIFY(t.runningIds().isEmpty()); }},

        {"finishes while in the auto-start set; one queued meanwhile holds back all-finished",
         [](Fixture& f) {
             f.allowAutoStart(1);
             f.infos->add(1, Fixture::record(0));
         },
         [](Fixture& f) {
             // Finishing starts the check, but download 3 enters the auto-start set before the
             // timer fires. The check judges the state at firing time, so the expected list ends
             // without allDownloadsFinished.
             f.edit(1, [](Info& r) { r.flags = Finished; });
             f.allowAutoStart(3);
             f.infos->add(3, Fixture::record(0));
             f.fireTimers();
         },
         {"nonFinishedIdsChanged()", "finishedIdsChanged()", "nonFinishedIdsWithAutoStartChanged(1;false)",
          "downloadsFinished(1)", "canBeStartedByUserIdsChanged()", "timer(1000)",
          "totalDownloadsCountChanged()", "totalDownloadsWithNoParentCountChanged()", "nonFinishedIdsChanged()",
          "nonFinishedIdsWithAutoStartChanged(3;true)", "moduleUidIdsChanged()", "downloadsModulesUuidsChanged(3)",
          "canBeStartedByUserIdsChanged()"}},

        {"two finishing batches start two checks",
         [](Fixture& f) { f.infos->add({1, 2}, {Fixture::record(0), Fixture::record(0)}); },
         [](Fixture& f) {
             // Checks are not merged. The first starts even though download 2 is still unfinished,
             // and since both fire after both downloads are done, allDownloadsFinished is expected
             // twice.
             f.edit(1, [](Info& r) { r.flags = Finished; });
             f.edit(2, [](Info& r) { r.flags = Finished; });
             f.fireTimers();
         },
         {"nonFinishedIdsChanged()", "finishedIdsChanged()", "downloadsFinished(1)", "canBeStartedByUserIdsChanged()",
          "timer(1000)", "nonFinishedIdsChanged()", "finishedIdsChanged()", "downloadsFinished(2)",
          "canBeStartedByUserIdsChanged()", "timer(1000)", "allDownloadsFinished()", "allDownloadsFinished()"}},

        {"finished becomes non-finished with auto-start allowed",
         [](Fixture& f) {
             // While the download is finished, the permission alone does not put it in the
             // auto-start set. It enters on becoming non-finished, and that is reported before
             // downloadBecameNonFinishedBeingFinishedBefore.
             f.allowAutoStart(1);
             f.infos->add(1, Fixture::record(Finished));
         },
         [](Fixture& f) { f.edit(1, [](Info& r) { r.flags = 0; }); },
         {"nonFinishedIdsChanged()", "finishedIdsChanged()", "nonFinishedIdsWithAutoStartChanged(1;true)",
          "downloadBecameNonFinishedBeingFinishedBefore(1)", "canBeStartedByUserIdsChanged()"}},

        {"finished becomes non-finished without auto-start",
         [](Fixture& f) { f.infos->add(1, Fixture::record(Finished)); },
         [](Fixture& f) { f.edit(1, [](Info& r) { r.flags = 0; }); },
         {"nonFinishedIdsChanged()", "finishedIdsChanged()", "downloadBecameNonFinishedBeingFinishedBefore(1)",
          "canBeStartedByUserIdsChanged()"}},

        {"an error while running fails only once stopped, and only once",
         [](Fixture& f) {
             f.infos->add(1, Fixture::record(Started));
             f.setRunning(1, true, AdtTransfer);
         },
         [](Fixture& f) {
             // Of these three steps only the stop is logged. The 404 arrives while the download
             // runs, so it is held until then; the 500 finds the id already among the failed ones
             // and adds no second downloadsFailed.
             f.edit(1, [](Info& r) { r.lastError = AbstractError(404, "HttpError", "s,1"); });
             f.setRunning(1, false);
             f.edit(1, [](Info& r) { r.lastError = AbstractError(500, "HttpError", "s,1"); });
         },
         {"downloadingIdsChanged()", "runningIdsChanged()", "downloadRunning(1;false)", "downloadsRunning(false)",
          "nonFinishedDownloadsRunning(false)", "failedIdsChanged()", "downloadsFailed(1)",
          "canBeStartedByUserIdsChanged()", "canBeStoppedByUserIdsChanged()"},
         [](const Tracker& t) { QVERIFY(t.runningSince(1).isValid()); }},

        {"a finished download that gets an error",
         [](Fixture& f) { f.infos->add(1, Fixture::record(Finished)); },
         [](Fixture& f) { f.edit(1, [](Info& r) { r.lastError = AbstractError(2, "QtFileError", "s,1"); }); },
         {"failedIdsChanged()", "finishedDownloadsFailed(1)"}},

        {"the aborted-operation error is no failure",
         [](Fixture& f) { f.infos->add(1, Fixture::record(0)); },
         [](Fixture& f) { f.edit(1, [](Info& r) { r.lastError = AbstractError(4, "GenericError", "s,1"); }); },
         {}},

        {"a parent takes its state from its children's summary",
         [](Fixture& f) {
             // The summary must be in place before the record is added, so that the parent enters
             // as finished. Child 2 never gets a record of its own: its id in the list is what
             // makes download 1 a parent.
             Summ done;
             done.finished = true;
             f.summaries->set(1, done);
             f.infos->add(1, Fixture::record(Finished, "batch", 1, {2}));
         },
         [](Fixture& f) {
             // The record keeps its finished flags throughout, yet the parent leaves the finished
             // set because this summary's `finished` is unset. Each other field moves one set: the
             // task fills merging, allFilesMissing fills missing, resumeSupport 2 fills no-resume.
             // The error does not make it failed while it runs.
             Summ busy;
             busy.live.edit().running = true;
             busy.live.edit().tasks = AdtProduceOutputFile;
             busy.allFilesMissing = true;
             busy.resumeSupport = 2;
             busy.error = AbstractError(404, "HttpError", "s,1");
             f.summaries->set(1, busy);
         },
         {"mergingFilesIdsChanged()", "missingAllFilesIdsChanged()", "runningIdsChanged()", "downloadRunning(1;true)",
          "downloadsRunning(true)", "nonFinishedIdsChanged()", "nonFinishedDownloadsRunning(true)",
          "finishedIdsChanged()", "downloadBecameNonFinishedBeingFinishedBefore(1)", "noResumeSupportIdsChanged()",
          "canBeStoppedByUserIdsChanged()"},
         [](const Tracker& t) { QVERIFY(t.failedIds().isEmpty()); }},

        {"removing the last running download",
         [](Fixture& f) {
             f.allowAutoStart(1);
             f.infos->add(1, Fixture::record(0));
             f.setRunning(1, true);
         },
         [](Fixture& f) {
             // Removal takes the download out of each set it was in and starts one check. The
             // empty removal that follows must log nothing, or a second timer(1000) would show up.
             f.infos->remove({1});
             f.infos->remove({});
             f.fireTimers();
         },
         {"totalDownloadsCountChanged()", "totalDownloadsWithNoParentCountChanged()", "runningIdsChanged()",
          "downloadRunning(1;false)", "downloadsRunning(false)", "nonFinishedIdsChanged()",
          "nonFinishedDownloadsRunning(false)", "nonFinishedIdsWithAutoStartChanged(1;false)",
          "moduleUidIdsChanged()", "canBeStoppedByUserIdsChanged()", "timer(1000)", "allDownloadsFinished()"},
         [](const Tracker& t) { QVERIFY(t.moduleUidById().isEmpty()); }},

        {"module uid reported when it changes only",
         [](Fixture& f) { f.infos->add(1, Fixture::record(0, "a")); },
         [](Fixture& f) {
             // A changed title touches nothing the tracker reports, so both expected lines come
             // from the module change after it.
             f.edit(1, [](Info& r) { r.title = "renamed"; });
             f.edit(1, [](Info& r) { r.moduleUid = "b"; });
         },
         {"moduleUidIdsChanged()", "downloadsModulesUuidsChanged(1)"},
         [](const Tracker& t) {
             QCOMPARE(t.moduleUidIds().value("b"), QSet<qint64>{1});
             QVERIFY(t.moduleUidIds().value("a").isEmpty());
             QCOMPARE(t.moduleUidById(), (QHash<qint64, QString>{{1, "b"}}));
             // Answers follow the order of the ids asked for, and the unknown id 7 gives an empty
             // string instead of being dropped, so positions still match.
             QCOMPARE(t.moduleUidsOf({7, 1}), (QList<QString>{QString(), "b"}));
         }},

        {"locked downloads grouped by reason",
         [](Fixture& f) { f.infos->add({1, 2}, {Fixture::record(0), Fixture::record(0)}); },
         [](Fixture& f) {
             f.runTime->setLockReason(1, "moveFiles");
             f.runTime->setLockReason(2, "moveFiles");
             // The task state carries the lock reason already set, so the grouping does not move.
             // Four calls thus give three signals: 1 locked, 2 locked, 1 released.
             f.runTime->setTaskState(1, {true, 1, 10, {}, {}}, "moveFiles");
             f.runTime->setLockReason(1, {});
         },
         {"lockedIdsChanged()", "lockedIdsChanged()", "lockedIdsChanged()"},
         [](const Tracker& t) {
             QCOMPARE(t.runningTasksIds(), (QHash<QString, QSet<qint64>>{{"moveFiles", {2}}}));
         }},

        {"reset rebuilds every set and ends with wasReset",
         [](Fixture& f) {
             // The run-time record exists before the reset brings download 2, so the reset itself
             // must find it running and allowed to start automatically.
             RtInfo rt;
             rt.live.edit().running = true;
             rt.flags = RtInfo::FlagAutoStartAllowed;
             f.runTime->setInfo(2, rt);
         },
         [](Fixture& f) {
             // Finished with an error, this one is reported through finishedDownloadsFailed, not
             // downloadsFinished. A reset also announces some sets that stay empty, such as the
             // post-finished tasks, and uses the "Reseted" signal for auto-start instead of one
             // per download.
             Info failed = Fixture::record(Finished);
             failed.lastError = AbstractError(2, "QtFileError", "s,1");
             f.infos->reset({{1, QSharedPointer<Info>::create(failed)},
                             {2, QSharedPointer<Info>::create(Fixture::record(0))}});
         },
         {"totalDownloadsCountChanged()", "totalDownloadsWithNoParentCountChanged()", "runningIdsChanged()",
          "downloadRunning(2;true)", "downloadsRunning(true)", "nonFinishedIdsChanged()",
          "nonFinishedDownloadsRunning(true)", "finishedIdsChanged()", "failedIdsChanged()",
          "hasPostFinishedTasksIdsChanged()", "postFinishedTasksDisabledIdsChanged()",
          "nonFinishedIdsWithAutoStartReseted()", "finishedDownloadsFailed(1)", "moduleUidIdsChanged()",
          "downloadsModulesUuidsChanged(1,2)", "canBeStoppedByUserIdsChanged()", "wasReset()"},
         [](const Tracker& t) { QCOMPARE(t.nonFinishedIdsWithAutoStart(), QSet<qint64>{2}); }},

        {"downloads left out by the predicate are not tracked",
         {},
         [](Fixture& f) {
             // Created by 0, so the predicate drops it and none of its changes reach the log. The
             // expected signals all belong to download 2.
             f.infos->add(1, Fixture::record(0, "web", 0));
             f.infos->add(2, Fixture::record(0, "web", 1));
         },
         {"totalDownloadsCountChanged()", "totalDownloadsWithNoParentCountChanged()", "nonFinishedIdsChanged()",
          "moduleUidIdsChanged()", "downloadsModulesUuidsChanged(2)", "canBeStartedByUserIdsChanged()"},
         [](const Tracker& t) { QCOMPARE(t.allIds(), QSet<qint64>{2}); },
         true},
    };
    return cases;
}

} // namespace

// Each test function builds its own Fixture, so no state passes from one to the next.
class TestDownloadsTracker : public QObject
{
    Q_OBJECT

private slots:
    void scriptedChanges_data()
    {
        // Only the index travels through the data table: an int needs no metatype registration,
        // while the case struct with its std::function members would.
        QTest::addColumn<int>("index");
        for (int i = 0; i < trackerCases().size(); ++i)
            QTest::newRow(trackerCases()[i].name) << i;
    }

    void scriptedChanges()
    {
        QFETCH(int, index);
        const TrackerCase& c = trackerCases()[index];
        Fixture f;
        // Left empty unless the case asks for it, which means that every download is tracked.
        Tracker::ExcludeFn exclude;
        if (c.excludeOthersDownloads)
            exclude = [](const Info& r) { return r.createdBy != 1; };
        f.start(exclude);
        if (c.setup)
            c.setup(f);
        // Drops the signals and the pending checks caused by the setup. Adding a finished download
        // there starts a check, for example, and without this a later fireTimers() would run it
        // inside the script.
        f.log.lines.clear();
        f.timers.clear();
        c.script(f);
        // Prints the whole sequence first, since QCOMPARE on lists points only at the first
        // difference.
        if (f.log.lines != c.expected)
            qWarning().noquote() << "got:" << f.log.lines.join(" ");
        QCOMPARE(f.log.lines, c.expected);
        // A failing QVERIFY or QCOMPARE in here returns only from the lambda, though it still
        // marks the test as failed. Nothing may follow that relies on the check having passed.
        if (c.check)
            c.check(*f.tracker);
    }

    void startsFromFilledKeepers()
    {
        Fixture f;
        f.infos->add({1, 2, 3}, {Fixture::record(Finished), Fixture::record(0), Fixture::record(0)});
        f.setRunning(3, true);
        f.start({});
        QCOMPARE(f.tracker->allIds(), (QSet<qint64>{1, 2, 3}));
        QCOMPARE(f.tracker->finishedIds(), QSet<qint64>{1});
        QCOMPARE(f.tracker->runningIds(), QSet<qint64>{3});
        QVERIFY(f.tracker->isNonFinishedDownloadsRunning());
        // Download 1 is finished and 3 is running, which leaves 2 as the only one a user could
        // start.
        QCOMPARE(f.tracker->canBeStartedByUserIds(), QSet<qint64>{2});
    }

    // A reset over downloads that mostly share their state (all finished, one
    // module, a few children): each set holds what a walk of the records
    // gives, and a change of one download after it moves only its own sets.
    void resetOfMostlyAlikeDownloadsThenChanges()
    {
        // With 300 downloads, six have a parent: 50, 100, 150, 200, 250 and 300.
        constexpr qint64 Count = 300;
        Fixture f;
        f.addRecords(Count, [](qint64 id) {
            Info r = Fixture::record(Finished);
            if (id % 50 == 0)
                r.parentDownloadId = 1000;
            return r;
        });
        // Unlike an addition, the first read over filled keepers does count a finished download
        // whose live state is running, so 3 is expected in both sets below.
        f.setRunning(3, true);
        f.start({});
        const auto range = [](qint64 from, qint64 to, const std::function<bool(qint64)>& wanted) {
            QSet<qint64> set;
            for (qint64 id = from; id <= to; ++id) {
                if (wanted(id))
                    set.insert(id);
            }
            return set;
        };
        const auto every = [](qint64) { return true; };
        QCOMPARE(f.tracker->allIds(), range(1, Count, every));
        QCOMPARE(f.tracker->finishedIds(), range(1, Count, every));
        QCOMPARE(f.tracker->moduleUidIds(), (QHash<QString, QSet<qint64>>{{"web", range(1, Count, every)}}));
        QCOMPARE(f.tracker->idsWithNoParent(), range(1, Count, [](qint64 id) { return id % 50 != 0; }));
        QCOMPARE(f.tracker->runningIds(), QSet<qint64>{3});
        QVERIFY(f.tracker->nonFinishedIds().isEmpty());
        QVERIFY(f.tracker->canBeStartedByUserIds().isEmpty());

        const std::function<void()> steps[] = {
            [&] { f.edit(7, [](Info& r) { r.flags = 0; }); },
            [&] { f.edit(8, [](Info& r) { r.moduleUid = "b"; }); },
            [&] { f.edit(10, [](Info& r) { r.parentDownloadId = 1000; }); },
            [&] { f.edit(50, [](Info& r) { r.parentDownloadId = -1; }); },
            [&] { f.infos->remove({9}); },
            [&] { f.infos->add(Count + 1, Fixture::record(0)); },
        };
        // Compared after every step and not just at the end, so that a later change cannot cover
        // up a wrong set left by an earlier one.
        for (const auto& step : steps) {
            step();
            const QString differ = setsAFreshTrackerReadsOtherwise(f);
            QVERIFY2(differ.isEmpty(), qPrintable(differ));
        }
        QCOMPARE(f.tracker->allIds(), range(1, Count + 1, [](qint64 id) { return id != 9; }));
        QCOMPARE(f.tracker->finishedIds(), range(1, Count, [](qint64 id) { return id != 7 && id != 9; }));
        QCOMPARE(f.tracker->nonFinishedIds(), (QSet<qint64>{7, Count + 1}));
        QCOMPARE(f.tracker->moduleUidIds().value("web"), range(1, Count + 1, [](qint64 id) { return id != 8 && id != 9; }));
        QCOMPARE(f.tracker->moduleUidIds().value("b"), QSet<qint64>{8});
        // Download 10 gained a parent, 50 lost its own, 9 is gone and 301 came in without one.
        // That leaves 301 - 2 - 5 = 294 ids, the 5 being 100 to 300 in steps of 50.
        QCOMPARE(f.tracker->idsWithNoParent(),
                 range(1, Count + 1, [](qint64 id) { return id != 9 && id != 10 && (id % 50 != 0 || id == 50); }));
    }

    // Lists longer than the tracker reads under one lock: every download keeps
    // its own state, whichever part of a list it is in.
    void longListsKeepEachDownloadsState()
    {
        constexpr qint64 Count = 1300;
        Fixture f;
        // Two independent patterns, thirds for finished and halves for the module, make neighbours
        // differ, so a state assigned to the wrong position in a list would show.
        f.addRecords(Count, [](qint64 id) { return Fixture::record(id % 3 == 0 ? Finished : 0, id % 2 ? "a" : "b"); });
        f.runTime->suspendNotifications();
        for (qint64 id = 5; id <= Count; id += 5)
            f.setRunning(id, true);
        f.runTime->resumeNotifications();
        // Drops even multiples of three, that is 6, 12, 18 and so on: 216 of the 1300 downloads.
        f.start([](const Info& info) { return info.moduleUid == "b" && (info.flags & Finished); });

        const auto expected = [&](const std::function<bool(qint64)>& wanted) {
            QSet<qint64> set;
            for (qint64 id = 1; id <= Count; ++id) {
                // Mirrors the predicate given to start(). Download 30 is set running, for
                // instance, but must be absent from every set.
                const bool excluded = id % 2 == 0 && id % 3 == 0;
                if (!excluded && wanted(id))
                    set.insert(id);
            }
            return set;
        };
        QCOMPARE(f.tracker->allIds(), expected([](qint64) { return true; }));
        QCOMPARE(f.tracker->finishedIds(), expected([](qint64 id) { return id % 3 == 0; }));
        QCOMPARE(f.tracker->runningIds(), expected([](qint64 id) { return id % 5 == 0; }));
        QCOMPARE(f.tracker->moduleUidIds().value("b"), expected([](qint64 id) { return id % 2 == 0; }));

        // One long list of changes, unknown ids among them.
        f.runTime->suspendNotifications();
        // Many ids occur in both loops: 20 is stopped and then started before notifications
        // resume, and must end up running. 5 is only stopped. 1304 and 1308 have no record and
        // must not appear in any set.
        for (qint64 id = 5; id <= Count; id += 5)
            f.setRunning(id, false);
        for (qint64 id = 4; id <= Count + 8; id += 4)
            f.setRunning(id, true);
        f.runTime->resumeNotifications();
        QCOMPARE(f.tracker->runningIds(), expected([](qint64 id) { return id % 4 == 0; }));
        // Finished downloads cannot be stopped by the user, but every multiple of 12 is already
        // excluded, so here this equals the running set.
        QCOMPARE(f.tracker->canBeStoppedByUserIds(), expected([](qint64 id) { return id % 4 == 0 && id % 3 != 0; }));
    }

    // A change updates only the sets whose inputs moved since the download's
    // last pass: after every step of random changes, additions over the same
    // ids, removals, long held-back lists and resets, each set is the one a
    // fresh tracker over the same keepers reads.
    void changesKeepTheSetsAFreshTrackerReads()
    {
        // Kept small so that random steps hit the same ids again and again, which is where
        // leftovers of an earlier state would show.
        constexpr qint64 Count = 40;
        Fixture f;
        // The fixed seed lets the same build replay the same steps, so the step number in a
        // failure message can be reached again.
        QRandomGenerator rng(81);
        const auto randomRecord = [&] {
            // Both flags are drawn independently, giving finished and non-finished records with
            // and without the second bit.
            Info r = Fixture::record((rng.bounded(2) ? Finished : 0) | (rng.bounded(3) == 0 ? Started : 0),
                                     rng.bounded(3) == 0 ? "b" : "a");
            if (rng.bounded(4) == 0)
                r.lastError = AbstractError(404, "HttpError", "s,1");
            if (rng.bounded(4) == 0)
                r.flags |= Info::FlagHasPostFinishedTasks | (rng.bounded(2) ? 0x10000 : 0);
            if (rng.bounded(5) == 0)
                r.resumeSupport = 2; // absent
            if (rng.bounded(5) == 0)
                r.parentDownloadId = 1000;
            return r;
        };
        const auto randomRunTime = [&](qint64 id) {
            switch (rng.bounded(5)) {
            case 0: f.setRunning(id, rng.bounded(2), rng.bounded(2) ? AdtTransfer : AdtProduceOutputFile); break;
            case 1: f.runTime->changeFlags(id, RtInfo::FlagMissingFiles, rng.bounded(2) ? BfumAdd : BfumClear, false); break;
            case 2: f.runTime->changeFlags(id, RtInfo::FlagAutoStartAllowed, rng.bounded(2) ? BfumAdd : BfumClear, false); break;
            // The empty reason releases the lock, so downloads also leave the groups and move
            // between them.
            case 3: f.runTime->setLockReason(id, QStringList{"", "merge", "move"}.at(rng.bounded(3))); break;
            default: f.setRunning(id, false); break;
            }
        };
        // As in the engine: a removed download's run-time record goes with it.
        QObject::connect(f.infos.data(), &Keeper::removed, f.runTime.data(), &RtKeeper::forceRemove);
        // First over empty keepers: the sets of additions and of run-time
        // changes, one by one, against the sets a reset reads.
        f.start({});
        for (qint64 id = 1; id <= Count; ++id) {
            f.infos->add(id, randomRecord());
            randomRunTime(id);
            // Picks from 1 to the current id, so a run-time change never comes ahead of the
            // download's record.
            randomRunTime(1 + rng.bounded(id));
        }
        const auto differences = [&] { return setsAFreshTrackerReadsOtherwise(f); };
        QVERIFY2(differences().isEmpty(), qPrintable(differences()));
        // Starts over from the filled keepers, so the random steps build on sets read in one go,
        // not on those grown by additions.
        f.start({});
        for (int step = 0; step < 600; ++step) {
            const qint64 id = 1 + rng.bounded(Count);
            switch (rng.bounded(10)) {
            case 0: { // held back, as the engine's start: one list of many
                // Fifteen changes over forty ids often name one download more than once, so the
                // list must lead to its latest state.
                f.runTime->suspendNotifications();
                for (int i = 0; i < 15; ++i)
                    randomRunTime(1 + rng.bounded(Count));
                f.runTime->resumeNotifications();
                break;
            }
            case 1:
                if (f.infos->contains(id))
                    f.infos->add(id, randomRecord()); // replaced under the same id
                break;
            case 2:
                f.infos->remove({id});
                f.infos->add(id, randomRecord());
                break;
            case 3:
                // Reached in about one step in a hundred, so roughly six resets over the 600
                // steps, leaving long runs of single changes between them.
                if (rng.bounded(10) == 0) {
                    Keeper::InfosHash all;
                    for (qint64 each = 1; each <= Count; ++each)
                        all.insert(each, Keeper::InfoPtr::create(randomRecord()));
                    f.infos->reset(all);
                }
                break;
            case 4:
            case 5:
                if (f.infos->contains(id))
                    f.infos->update(id, randomRecord());
                break;
            default: randomRunTime(id); break;
            }
            const QString differ = differences();
            QVERIFY2(differ.isEmpty(), qPrintable(QString("step %1: %2").arg(step).arg(differ)));
        }
    }

    // The engine's keepers change in another thread; their batches reach the
    // tracker queued, in order, and it reads the records then.
    void batchesFromAnotherThread()
    {
        Fixture f;
        f.start({});
        // Only the keepers are touched from the worker. The tracker belongs to the test's thread,
        // which is blocked in join() and handles nothing until its event loop runs.
        std::thread worker([&] {
            for (qint64 id = 1; id <= 50; ++id) {
                f.infos->add(id, Fixture::record(0));
                f.setRunning(id, id % 2 == 1);
                if (id % 10 == 0)
                    f.infos->remove({id});
            }
        });
        worker.join();
        // QTRY_COMPARE runs the event loop, which delivers the queued batches. By then the records
        // are final: the batch adding 10 is handled when 10 is already gone, and must leave no
        // trace. Five ids were removed, so 50 - 5 = 45.
        QTRY_COMPARE(f.tracker->allIds().size(), 45);
        // The 25 odd ids were set running, and the removed ones are all even.
        QCOMPARE(f.tracker->runningIds().size(), 25);
        QVERIFY(f.tracker->isNonFinishedDownloadsRunning());
    }

    void allFinishedCheckDiesWithTheTracker()
    {
        Fixture f;
        f.start({});
        f.infos->add(1, Fixture::record(Finished));
        // Makes sure a check is really pending. With an empty list the rest of the test would pass
        // without showing anything.
        QCOMPARE(f.timers.size(), 1);
        f.tracker.reset();
        f.fireTimers(); // must not touch the destroyed tracker
    }
};

// Sets up an application object without a GUI, enough for the event loop that the queued batches
// need.
QTEST_GUILESS_MAIN(TestDownloadsTracker)
#include "tst_downloadstracker.moc"
