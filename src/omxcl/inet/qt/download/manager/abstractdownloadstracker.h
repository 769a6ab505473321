#pragma once

#include "data/qt/qtidorderedtable.h"
#include "inet/qt/download/abstractdownloadpersistentinfo.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <functional>

class AbstractDownloadsInfosKeeper;
class AbstractDownloadsRunTimeInfosKeeper;
class AbstractParentDownloadsSummInfoSource;

// The tracker's sets a count reads, in place (AbstractDownloadsTracker::readIdSets).
struct DownloadsTrackerIdSets
{
    const QSet<qint64>& all;
    const QSet<qint64>& noParent;
    const QSet<qint64>& finished;
    const QSet<qint64>& nonFinished;
    const QSet<qint64>& running;
    const QSet<qint64>& failed;
    const QSet<qint64>& hasPostFinishedTasks;
    const QSet<qint64>& postFinishedTasksDisabled;
    const QSet<qint64>& missingAllFiles;
    const QSet<qint64>& canBeStartedByUser;
    const QSet<qint64>& canBeStoppedByUser;
};

// Sets of download ids by state, kept current from the keepers' batches; one
// signal per changed set and batch. Lock order: the tracker's mutex, then a
// keeper's lock, so code holding a keeper's lock must not call in here.
class AbstractDownloadsTracker : public QObject
{
    Q_OBJECT

public:
    using ExcludeFn = std::function<bool(const AbstractDownloadPersistentInfo&)>;
    // Starts `call` after `delayMs` unless `context` is gone by then.
    using DelayedCallStarter = std::function<void(int delayMs, QObject* context, std::function<void()> call)>;

    // Settle time before everything counts as finished: a download queued
    // right after the last one finished must not trigger it.
    static constexpr int AllFinishedDelayMs = 1000;

    // The run-time records' changes it took in (those of bits it reads or
    // of other fields); its own thread.
    quint64 runTimeChangesTaken() const { return m_runTimeChangesTaken; }

    // A member added here goes into isEmpty() too, or its change is dropped.
    struct ChangedStates
    {
        QList<qint64> startedRunningIds;
        QList<qint64> stoppedRunningIds;
        QList<qint64> newlyFinishedIds;
        QList<qint64> becameNonFinishedIds;
        QList<qint64> newlyFailedIds;
        QList<qint64> finishedFailedIds;
        QList<qint64> addedToAutoStartIds;
        QList<qint64> removedFromAutoStartIds;
        QList<qint64> moduleUidChangedIds;
        bool totalCountChanged = false;
        bool noParentCountChanged = false;
        bool failedChanged = false;
        bool finishedChanged = false;
        bool hasPostFinishedTasksChanged = false;
        bool postFinishedTasksDisabledChanged = false;
        bool downloadsRunning = false;
        bool downloadsRunningChanged = false;
        bool nonFinishedChanged = false;
        bool nonFinishedDownloadsRunning = false;
        bool nonFinishedDownloadsRunningChanged = false;
        bool autoStartReseted = false;
        bool lockedChanged = false;
        bool noResumeSupportChanged = false;
        bool downloadingChanged = false;
        bool mergingFilesChanged = false;
        bool missingAllFilesChanged = false;
        bool moduleUidChanged = false;
        bool canBeStartedChanged = false;
        bool canBeStoppedChanged = false;

        // Nothing to emit: `downloadsRunning` and `nonFinishedDownloadsRunning`
        // are values, emitted only with their flags.
        bool isEmpty() const;
    };

    AbstractDownloadsTracker(QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                             QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfosKeeper,
                             QSharedPointer<AbstractParentDownloadsSummInfoSource> summInfoManager,
                             ExcludeFn excludeFn, QObject* parent = nullptr);
    ~AbstractDownloadsTracker() override;

    void setDelayedCallStarter(DelayedCallStarter starter);

    // Each returns a copy taken under the tracker's mutex that shares no
    // storage with the tracker's sets; any thread.
    QSet<qint64> allIds() const;
    QSet<qint64> idsWithNoParent() const;
    QSet<qint64> finishedIds() const;
    QSet<qint64> nonFinishedIds() const;
    QSet<qint64> nonFinishedIdsWithAutoStart() const;
    bool isNonFinishedIdsWithAutoStartEmpty() const;
    QSet<qint64> runningIds() const;
    bool isRunningDownload(qint64 id) const;
    bool isNonFinishedDownload(qint64 id) const;
    bool isDownloadsRunning() const;
    bool isNonFinishedDownloadsRunning() const;
    QDateTime runningSince(qint64 id) const;
    QSet<qint64> failedIds() const;
    QSet<qint64> hasPostFinishedTasksIds() const;
    QSet<qint64> finishedIdsWithPostFinishedTasks() const;
    QSet<qint64> finishedIdsWithPostFinishedTasksDisabled() const;
    QHash<QString, QSet<qint64>> runningTasksIds() const;
    QSet<qint64> noResumeSupportIds() const;
    QSet<qint64> downloadingIdsWithNoResumeSupport() const;
    QSet<qint64> runningIdsWithNoResumeSupport() const;
    QSet<qint64> mergingFilesIds() const;
    QSet<qint64> missingAllFilesIds() const;
    // Made when asked, a walk of every download: for a change, ask moduleUidsOf().
    QHash<qint64, QString> moduleUidById() const;
    QHash<QString, QSet<qint64>> moduleUidIds() const;
    // Runs `read` over the ids of each module in place, under the tracker's
    // mutex: a reader of every download takes no copy of them.
    void readModuleUidIds(const std::function<void(const QHash<QString, QSet<qint64>>&)>& read) const;
    using IdSetsView = DownloadsTrackerIdSets;
    // Runs `read` over the sets in place under the tracker's mutex: a copy of
    // sets of 100,000 downloads for a count delays the first page. `read`
    // must not call into the tracker.
    void readIdSets(const std::function<void(const IdSetsView&)>& read) const;
    // The module of each of `ids`, in order (empty where none), looked up in place.
    QList<QString> moduleUidsOf(const QList<qint64>& ids) const;
    QSet<qint64> canBeStartedByUserIds() const;
    QSet<qint64> canBeStoppedByUserIds() const;

signals:
    void wasReset();
    void downloadRunning(qint64 id, bool isRunning);
    void downloadBecameNonFinishedBeingFinishedBefore(qint64 id);
    void downloadsFinished(const QList<qint64>& ids);
    void downloadsFailed(const QList<qint64>& ids);
    void finishedDownloadsFailed(const QList<qint64>& ids);
    void downloadsRunning(bool running);
    void nonFinishedDownloadsRunning(bool running);
    void allDownloadsFinished();
    void nonFinishedIdsChanged();
    void nonFinishedIdsWithAutoStartReseted();
    void nonFinishedIdsWithAutoStartChanged(const QList<qint64>& ids, bool isAdded);
    void runningIdsChanged();
    void totalDownloadsCountChanged();
    void totalDownloadsWithNoParentCountChanged();
    void finishedIdsChanged();
    void failedIdsChanged();
    void hasPostFinishedTasksIdsChanged();
    void postFinishedTasksDisabledIdsChanged();
    void lockedIdsChanged();
    void noResumeSupportIdsChanged();
    void downloadingIdsChanged();
    void mergingFilesIdsChanged();
    void missingAllFilesIdsChanged();
    void moduleUidIdsChanged();
    void canBeStartedByUserIdsChanged();
    void canBeStoppedByUserIdsChanged();
    void downloadsModulesUuidsChanged(const QList<qint64>& ids);

private slots:
    void onInfosReseted();
    void onInfosAdded(const QList<qint64>& ids);
    void onInfosChanged(const QList<qint64>& ids);
    void onInfosRemoved(const QList<qint64>& ids);
    void processChangedStates(const AbstractDownloadsTracker::ChangedStates& s);
    void checkAndEmitAllDownloadsFinished();

private:
    struct DownloadState;

    // The states of `ids` in order, read a chunk at a time under one lock of
    // each keeper (never both at once), without copying the records. A
    // template: a std::function of the visitors' captures was made per call.
    template <typename Visit> void forEachState(const QList<qint64>& ids, Visit visit) const;
    // What the sets hold for a tracked download: its state's bits and its
    // module's place in m_appliedModuleUids (-1: none kept).
    struct AppliedState
    {
        quint16 bits = 0;
        qint16 moduleIndex = -1;
    };
    AppliedState appliedStateOf(const DownloadState& s);
    quint32 movedSinceApplied(qint64 id, const AppliedState& next) const;
    void forgetApplied(qint64 id);
    // `moved`: the bits whose sets may need a change (all for a download the
    // sets hold nothing known of).
    void applyCommonStep(qint64 id, const DownloadState& s, ChangedStates& c, quint32 moved = ~0u);
    // Each set's ids as a reset's walk meets them, in rising order: made into
    // the sets after the walk, where a set holding every download shares the
    // set of all and one holding most is that set less the rest.
    struct ResetIds;
    // As applyCommonStep over sets a reset emptied, into `r`'s lists.
    void applyResetStep(qint64 id, const DownloadState& s, ChangedStates& c, ResetIds& r);
    void dropLockReason(qint64 id, ChangedStates& c);
    // True when a module's set held the id.
    bool dropModuleUid(qint64 id);
    void updateRunningSummary(ChangedStates& c);
    void publish(const ChangedStates& c);

    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> m_runTimeInfosKeeper;
    QSharedPointer<AbstractParentDownloadsSummInfoSource> m_summInfoManager;
    ExcludeFn m_excludeFn;
    DelayedCallStarter m_delayedCallStarter;

    mutable QMutex m_mutex;
    QSet<qint64> m_allIds;
    QSet<qint64> m_idsWithNoParent;
    QSet<qint64> m_finishedIds;
    QSet<qint64> m_nonFinishedIds;
    QSet<qint64> m_nonFinishedIdsWithAutoStart;
    QSet<qint64> m_runningIds;
    QSet<qint64> m_hasPostFinishedTasksIds;
    QSet<qint64> m_postFinishedTasksDisabledIds;
    QSet<qint64> m_failedIds;
    bool m_downloadsRunning = false;
    bool m_nonFinishedDownloadsRunning = false;
    QHash<qint64, QString> m_lockReasonById;
    QHash<QString, QSet<qint64>> m_idsByLockReason;
    QSet<qint64> m_noResumeSupportIds;
    QSet<qint64> m_downloadingIds;
    QSet<qint64> m_mergingFilesIds;
    QSet<qint64> m_missingAllFilesIds;
    // The one map of modules: a download's module is the set that holds it
    // (a few modules, a hundred thousand downloads).
    QHash<QString, QSet<qint64>> m_idsByModuleUid;
    QHash<qint64, QDateTime> m_runningSince;
    QSet<qint64> m_canBeStartedByUserIds;
    QSet<qint64> m_canBeStoppedByUserIds;
    // The state each tracked download's memberships were last set from, kept
    // by a reset and by changes, forgotten by an addition (a removed download
    // comes back through one): a
    // change of many downloads (the start's run-time records of every one)
    // then touches only the sets whose inputs moved, about fifteen set
    // look-ups fewer per download.
    QtIdOrderedTable<AppliedState> m_applied;
    quint64 m_runTimeChangesTaken = 0;
    QList<QString> m_appliedModuleUids;
};

Q_DECLARE_METATYPE(AbstractDownloadsTracker::ChangedStates)
