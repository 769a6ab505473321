#pragma once

#include "data/qt/qtreadlock.h"
#include "inet/qt/download/abstractdownloadsqueryslots.h"
#include "data/qt/qtcompacturl.h"
#include "inet/qt/download/qtconnectionsmap.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QReadLocker>
#include <QSet>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AbstractDownloadPersistentInfo;
class AbstractDownloadsAutoStartPass;
class AbstractDownload;
class AbstractDownloadsInfosFlagsTracker;
class AbstractDownloadsInfosKeeper;
class AbstractDownloadsLocksManager;
class AbstractDownloadsManager;
class AbstractDownloadsModulesKeeper;
class AbstractDownloadsNetworkConnectionsTracker;
class AbstractDownloadsRunTimeInfosFlagsTracker;
class AbstractDownloadsRunTimeInfosKeeper;
class AbstractDownloadsSortedPersistentInfos;
class AbstractDownloadsSpeedTracker;
class AbstractDownloadsTotalSpeedTracker;
class QTimer;
class QtForbiddenStoragesManager;

// Makes downloads run by themselves: passes over the queue (the sorted view,
// head at the highest index) start waiting downloads within the slots and
// connection limits, query some meanwhile and stop those that may no longer
// run. It also carries out the user's start, stop, finalize and restart
// requests, which change the flags the passes rest on. Engine thread; the
// public slots re-post themselves from other threads.
//
// A collaborator handed as null is done without (no pass runs without the
// view); the user requests need only the downloads manager and the keeper.
//
// It also hands the connections left by the running downloads to information
// queries (AbstractDownloadsQuerySlots), in the order asked, ahead of the
// downloads a pass would start; connections held by queries are not free to
// those. Unlike passes this works while disabled and with an empty queue.
class AbstractDownloadsAutoStartManager : public QObject, public AbstractDownloadsQuerySlots
{
    Q_OBJECT
public:
    struct Settings
    {
        int maxDownloads = 0;
        int maxAdditionalQueryInfoDownloads = 3;
        int maxAdditionalSmallDownloads = 0;
        int maxAdditionalDownloadsIfTotalSpeedIsTooSlow = 0;
        int maxConnections = 0;
        int maxConnectionsPerServer = 0;
        bool trafficLimitsCompliantMode = false;
        double maxURatio = 0;
        qint64 maxDownloadSpeed = 0;

        bool operator==(const Settings&) const = default;
        // Negative counts, ratio or speed make no sense.
        bool isValid() const;
    };

    // Milliseconds of a steady clock.
    using SteadyClock = std::function<qint64()>;
    // Milliseconds since the epoch.
    using WallClock = std::function<qint64()>;

    static constexpr int RecordChangesPassIntervalMs = 3000;
    // A pass over at least this many entries is followed by a rest of
    // PassRestFactor times its own length (at most PassRestMaxMs): the
    // changes within it share the next pass. A batch of thousands of links
    // changes the queue far more often than a pass over it takes, and a pass
    // per change made the batch's cost grow with its square; with the rest
    // passes take at most a twenty-first of the thread. Shorter queues pass
    // at once, and a pass starts every slot freed meanwhile.
    static constexpr int LongQueueEntries = 256;
    static constexpr int PassRestFactor = 20;
    static constexpr int PassRestMaxMs = 200;
    // A download to start is counted with every connection its server's
    // limit lets it open; one with less than this left to fetch opens one
    // (no module splits a transfer that small), so that a queue of small
    // files on one server fills its slots in one pass, not one per pass.
    static constexpr qint64 SingleConnectionBytes = qint64(1) << 20;
    // The run-time record's flags a pass reads (allowed to start, allowance
    // checked); a change of the others asks for no pass.
    static constexpr quint64 PassRunTimeFlags = 0x200 | 0x4000;

    AbstractDownloadsAutoStartManager(QSharedPointer<AbstractDownloadsManager> downloadsManager,
                                      QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                                      QSharedPointer<AbstractDownloadsSortedPersistentInfos> sortedInfos = {},
                                      QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos = {},
                                      QSharedPointer<AbstractDownloadsInfosFlagsTracker> flagsTracker = {},
                                      QSharedPointer<AbstractDownloadsRunTimeInfosFlagsTracker> flags2Tracker = {},
                                      QSharedPointer<AbstractDownloadsLocksManager> locksManager = {},
                                      QSharedPointer<AbstractDownloadsSpeedTracker> speedTracker = {},
                                      QSharedPointer<AbstractDownloadsTotalSpeedTracker> totalSpeedTracker = {},
                                      QSharedPointer<QtForbiddenStoragesManager> forbiddenStorages = {},
                                      QSharedPointer<AbstractDownloadsModulesKeeper> modulesKeeper = {},
                                      QObject* parent = nullptr);
    ~AbstractDownloadsAutoStartManager() override;

    bool isEnabled() const { return m_enabled; }
    // While on, passes start only downloads that need no Internet connection
    // (AbstractDownloadLocalSources); those running go on.
    bool isLocalSourcesOnly() const { return m_localSourcesOnly; }
    void setLocalSourcesOnly(bool only);
    // Refused whole, with a log line, when not valid.
    void setSettings(const Settings& settings);
    const Settings& settings() const { return m_settings; }
    bool isPostFinishedTasksAllowed() const { return m_postFinishedTasksAllowed; }
    int processingBound() const { return m_bound; }
    // The whole queue is visited by the next pass; for tests and the benchmark.
    void resetProcessingBound() { resetBound(); }

    // The pass's snapshot and decision, for tests and the benchmark.
    AbstractDownloadsAutoStartPass& pass() const { return *m_pass; }
    QTimer* passTimer() const { return m_passTimer; }
    QTimer* restTimer() const { return m_restTimer; }
    QTimer* delayTimer() const { return m_delayTimer; }
    void setClocks(SteadyClock steady, WallClock wall);
    qint64 steadyNow() const { return m_steadyClock(); }
    qint64 wallNow() const { return m_wallClock(); }
    AbstractDownloadsNetworkConnectionsTracker* connectionsTracker() const { return m_connectionsTracker; }

    // Engine thread only.
    void requestQuerySlot(qint64 id, const QtHostAndPort& server, Granted granted) override;
    void releaseQuerySlot(qint64 id) override;
    int waitingQueriesCount() const { return int(m_waitingQueries.size()); }
    int heldQuerySlotsCount() const { return int(m_heldQueries.size()); }

    // Passes made and queue entries they walked, since the start: the work
    // of a batch of downloads, which must grow with the batch, not its square.
    quint64 passesCount() const { return m_passesCount; }
    quint64 walkedEntriesCount() const { return m_walkedEntriesCount; }
    // Waiting queries the grants of query slots looked at.
    quint64 grantWalkedCount() const { return m_grantWalkedCount; }

public slots:
    void processDownloads();
    void enable(bool en);
    void allowPerformPostFinishedTasks(bool allow);
    virtual void startDownloads(QList<qint64> ids, bool byUser, bool forceStartImmediately,
                                bool forceAllowPostFinishedTasks);
    virtual void forceRestartDownload(qint64 id, bool byUser);
    virtual void forceStopDownloads(QList<qint64> ids, bool byUser, bool forceDisablePostFinishedTasks,
                                    bool finalizeInsteadOfStopIfPossible);
    virtual void forceFinalizeDownloads(QList<qint64> ids, bool byUser);
    // Virtual: the engine's shared library calls it through the interface,
    // and tests record it.
    virtual void resetDownloading(qint64 id);

private slots:
    void onInfosReseted();
    void onInfosAdded(const QList<int>& indices);
    void onInfosChanged(const QList<int>& indices);
    void onInfosRemoved(const QList<int>& indices);
    void onDownloadRunning(qint64 id, bool running);
    void onFlagsChanged(QList<qint64> ids, QList<quint64> prevFlags, QList<quint64> currentFlags);
    void onFlags2Changed(QList<qint64> ids, QList<quint64> prevFlags, QList<quint64> currentFlags);
    void onDownloadLockChanged(qint64 id, bool isLocked);
    void processDownloadsByInvoke();
    void processDownloadsByTimer();
    void processDownloadsAfterRest();
    void onForbiddenStoragesChanged();
    void onDownloadForbiddenToStart(qint64 id, bool isForbidden);

private:
    friend class AbstractDownloadsAutoStartPass;

    bool isInOwnThread() const;
    void scheduleProcessing(bool immediately);
    // Half the slots (all where none is set) freed by downloads that ended
    // since the last pass.
    bool slotsFreedSincePass(qsizetype running) const;
    // Milliseconds left of the rest after a pass over a long queue; 0 when none.
    int restLeftMs() const;
    void resetBound();
    void raiseBound(int index);
    void setBound(int bound);
    void raiseBoundTo(qint64 id);
    void performPass();
    void logRunningTree() const;
    void changeFlags(qint64 id, quint64 flags, bool set);
    void sendCommand(qint64 id, int cmd);
    // The live object's record where there is one: the keeper's lags behind a build.
    bool isBuilt(qint64 id) const;
    // Gives waiting queries the connections nobody uses now.
    void grantQuerySlots();
    void scheduleQueryGrant();
    // Connections of the queries let through that no running download shows yet.
    QtConnectionsMap uncountedQueryConnections() const;
    void addUncountedQueryConnections(QtConnectionsMap& map) const;
    // Suspends the keepers' notifications for batches of more than 3 ids.
    class BatchNotifications;

    QSharedPointer<AbstractDownloadsManager> m_downloadsManager;
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    QSharedPointer<AbstractDownloadsSortedPersistentInfos> m_sortedInfos;
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> m_runTimeInfos;
    QSharedPointer<AbstractDownloadsInfosFlagsTracker> m_flagsTracker;
    QSharedPointer<AbstractDownloadsRunTimeInfosFlagsTracker> m_flags2Tracker;
    QSharedPointer<AbstractDownloadsLocksManager> m_locksManager;
    QSharedPointer<AbstractDownloadsSpeedTracker> m_speedTracker;
    QSharedPointer<AbstractDownloadsTotalSpeedTracker> m_totalSpeedTracker;
    QSharedPointer<QtForbiddenStoragesManager> m_forbiddenStorages;
    QSharedPointer<AbstractDownloadsModulesKeeper> m_modulesKeeper;

    int m_bound = -1;
    bool m_busy = false;
    Settings m_settings;
    bool m_enabled = false;
    bool m_localSourcesOnly = false;
    bool m_postFinishedTasksAllowed = true;
    AbstractDownloadsNetworkConnectionsTracker* m_connectionsTracker = nullptr;
    // Steady milliseconds at the end of the last pass; -1 before the first.
    qint64 m_lastPassTime = -1;
    bool m_timerPassPending = false;
    bool m_queuedPassPending = false;
    bool m_restPassPending = false;
    // Of the last pass: its length in real time, the entries it walked and
    // its end, whatever clock the tests set.
    qint64 m_lastPassNs = 0;
    int m_lastPassWalked = 0;
    // The most downloads running at once since the last pass, and whether
    // enough of them ended for the next pass to skip its rest.
    qsizetype m_peakRunningSincePass = 0;
    bool m_restWaived = false;
    QElapsedTimer m_sinceLastPass;
    // Wall milliseconds of the last information query per module uid.
    QHash<QString, qint64> m_lastQueryTimes;
    struct WaitingQuery
    {
        qint64 id = 0;
        QtHostAndPort server;
        Granted granted;
    };
    QList<WaitingQuery> m_waitingQueries;
    // The ids of m_waitingQueries: each query asks and gives back its slot,
    // and a walk over thousands waiting to find it is not there was square
    // in the batch.
    QSet<qint64> m_waitingQueryIds;
    void removeWaitingQuery(qint64 id);
    WaitingQuery takeWaitingQuery(qsizetype at);
    // A grant's walk that found these servers full may stop: none of the
    // waiting queries goes elsewhere.
    bool everyWaitingServerIn(const QSet<QtHostAndPort>& servers) const;
    // How many of the waiting queries go to each server: a walk that found
    // each of them full stops there instead of reading the rest.
    QHash<QtHostAndPort, int> m_waitingPerServer;
    QHash<qint64, QtHostAndPort> m_heldQueries;
    quint64 m_grantWalkedCount = 0;
    quint64 m_passesCount = 0;
    quint64 m_walkedEntriesCount = 0;
    // The grants' walk's counts and full servers, kept for the next walk.
    static constexpr qsizetype GrantServersKept = 64;
    QtConnectionsMap m_grantOpen;
    QSet<QtHostAndPort> m_grantFull;
    bool m_granting = false;
    bool m_grantPending = false;
    bool m_grantAgain = false;
    QTimer* m_delayTimer = nullptr;
    QTimer* m_passTimer = nullptr;
    QTimer* m_restTimer = nullptr;
    SteadyClock m_steadyClock;
    WallClock m_wallClock;
    std::unique_ptr<AbstractDownloadsAutoStartPass> m_pass;
};

// The snapshot and the decision of one pass: the manager's private working
// part, apart so that a decision can be run on a made-up snapshot without
// sending commands.
class AbstractDownloadsAutoStartPass
{
public:
    enum Reason {
        CanRun = 0,
        NotAllowed = 2,
        PostFinishedTasksOver = 3,
        Finished = 4,
        ParentInactive = 5,
        NoDownloadSlot = 6,
        NoConnectionSlot = 7,
        StorageForbidden = 8,
        ModuleQueryPause = 9,
        ForbiddenToStart = 10,
        NotOnline = 11,
    };

    // Two cache lines: the first holds all a decision reads of a waiting
    // download beyond the slots, so that its walks over a long queue read one
    // line per download; the second what only downloads taken into account,
    // running or small need.
    struct alignas(64) AutoStartCandidate
    {
        qint64 id = 0;
        qint64 parentId = -1;
        QString moduleUid;
        int index = 0;
        int reason = CanRun;
        bool hidden = false;
        bool hasChildren = false;
        bool childrenAsOne = false;
        bool allowedToStart = false;
        bool allowanceChecked = false;
        bool autoStopAllowed = false;
        bool isFinalDownload = false;
        bool isFinished = false;
        bool isRunning = false;
        // The server is read from the record when the decision asks for it;
        // a pass's candidates carry theirs, kept with the record's state.
        bool serverPending = false;
        bool usesConnections = false;
        bool usesSlot = false;
        bool goodSpeed = false;

        qint64 bytesLeft = -1;
        qint64 speed = -1;
        QtHostAndPort server;
        QtConnectionsMap connections;
        int connectionCount = -1;
        int samples = 0;
    };

    struct AutoStartSnapshot
    {
        // Seconds since the epoch.
        qint64 now = 0;
        qint64 capacity = 0;
        int maxConnectionsPerServer = 0;
        int newDownloadConnections = 0;
        int freeConnections = 0;
        // Held by queries and not shown by running downloads: taken from what
        // a download to start finds free, never from the running ones.
        int queryConnections = 0;
        QtConnectionsMap queryServers;
        int freeSlots = 0;
        int freeHiddenSlots = 0;
        int freeQueries = 0;
        int freeSmall = 0;
        int freeTooSlow = 0;
        QList<AutoStartCandidate> candidates;

        // What the decision's first walk looks for, noted while the
        // candidates are made, so that the decision walks a long queue once:
        // the places in `candidates` of the running downloads it may not
        // stop, and the parents, with whether finished. Absent in a snapshot
        // made up by hand, where the decision finds them itself; whoever
        // changes the candidates of a made snapshot resets it.
        struct FirstWalk
        {
            QList<int> runningKept;
            QList<std::pair<qint64, bool>> parents;
        };
        std::optional<FirstWalk> firstWalk;

        // The places below this one are not made into candidates: the kept
        // states show none of them running, a parent, a hidden child, not
        // final, unchecked or with tasks after finishing. The decision makes them one
        // by one after the `mainCount` first candidates, and stops once the
        // rest cannot change it; `pullMinBytes`: the least positive size left
        // among them (INT64_MAX when none); whether hidden and shown ones are
        // among them.
        int pullBelow = 0;
        qint64 pullMinBytes = INT64_MAX;
        bool pullHidden = false;
        bool pullVisible = false;
        // Shown children are among them: those of a parent with a waiting
        // child come after the tail, so a stop holds only on what no later
        // candidate can undo.
        bool pullChildren = false;
        qsizetype mainCount = 0;
        // The parents with a waiting child among the candidates made: a
        // child pulled after them goes after the tail, as the walk puts it.
        QSet<qint64> parentsWithWaitingChild;
        // Every one of them is a shown child of a parent with a waiting child
        // among the candidates made: the walk would put each after the tail,
        // so the decision makes them after it, in place order. The decision
        // sets it once the children it made give each of `pullParents` one.
        bool pullAfterTail = false;
        // A download without a parent is among them, or too many parents to
        // keep; else the parents of their children.
        bool pullLone = true;
        QSet<qint64> pullParents;
    };

    struct AutoStartPassState
    {
        QList<AutoStartCandidate> toStart;
        QList<AutoStartCandidate> toQuery;
        QList<AutoStartCandidate> toStop;
        QHash<qint64, bool> parentActive;
        QHash<qint64, QList<AutoStartCandidate>> deferred;
        // Parents in the order their children were first deferred.
        QList<qint64> deferredOrder;
        QtConnectionsMap connections;
        int highest = -1;
        int delay = 0;
        qint64 smallThreshold = -1;
        qint64 speedSum = 0;
        bool stop = false;
    };

    struct AutoStartDecision
    {
        QList<qint64> toStart;
        QList<qint64> toQuery;
        QList<qint64> toStopIds;
        QList<int> toStopReasons;
        int delay = 0;
    };

    explicit AbstractDownloadsAutoStartPass(AbstractDownloadsAutoStartManager& manager);

    // The limits and the candidates from the bound down to 0.
    AutoStartSnapshot buildSnapshot() const;
    // `runTimeLock`: the run-time keeper's read lock when the caller holds it.
    AutoStartCandidate makeCandidate(int index, qint64 id, const AbstractDownloadPersistentInfo& info,
                                     const AutoStartSnapshot& snapshot,
                                     const QtReadLock* runTimeLock = nullptr) const;
    // The candidate's server, read from its record the first time a decision
    // needs it; empty when the record is gone.
    const QtHostAndPort& serverOf(const AutoStartCandidate& c);
    // Uses up the snapshot's counters; sets the manager's bound and may set
    // the last query time of a module.
    AutoStartDecision decide(AutoStartSnapshot& snapshot);
    // Hands the candidates' storage back for the next snapshot: a fresh list
    // of the whole queue costs more in first touches of its memory than the
    // pass itself.
    void recycle(AutoStartSnapshot&& snapshot);

    // "{5=>server1:443(3), server2:80(2)}"; entries by host and port.
    static QString connectionsText(const QtConnectionsMap& map);

    // What a pass reads of a download's records, kept between passes: a
    // long queue's records lie scattered over far more memory than the
    // processor's caches and address translations hold, this table does not.
    struct RecordState
    {
        qint64 id = 0;
        // The record it was read from: one put in its place is read anew.
        // None once the state is forgotten.
        const AbstractDownloadPersistentInfo* record = nullptr;
        qint64 parentId = -1;
        // What is left to fetch, -1 when the size is unknown: read once per
        // record, not by every pass over every queued download.
        qint64 bytesLeft = -1;
        // The low halves: every flag a pass reads lies there, and the table
        // is read whole by every pass.
        quint32 flags = 0;
        quint32 runTimeFlags = 0;
        int storageId = -1;
        // In m_moduleUids.
        int module = 0;
        // In m_serverTable: a queue waiting on one full server asked every
        // entry's server at each pass.
        int server = 0;
        // The view's count of changes when the state was last found at its
        // place: while it is the view's, the place needs no look at the view.
        quint32 viewChanges = 0;
        bool hidden = false;
        bool hasChildren = false;
    };

    // The kept states. The keepers' signals forget them in the thread that
    // made the change, so that no pass reads a state the change made stale;
    // those connections share this object, so a late signal never meets a
    // pass that is gone.
    struct KeptStates
    {
        QMutex mutex;
        // By the place of their download in the view at the pass that read
        // them, so that a pass over an unchanged queue reads them in turn;
        // each id has at most one state not forgotten, at places[id].
        std::vector<RecordState> states;
        QHash<qint64, int> places;
        // Counts the view's additions, removals and resets, which move
        // places; never 0, the count of a state not found at its place yet.
        quint32 viewChanges = 1;
        // Every place below this holds a quiet state (see
        // AutoStartSnapshot::pullBelow), the least positive size left among
        // them in `quietMinBytes`; any change at or below a place, or any move
        // of places, lowers it.
        int quietBelow = 0;
        qint64 quietMinBytes = INT64_MAX;
        bool quietHidden = false;
        bool quietVisible = false;
        bool quietChildren = false;
        // The parents of the quiet children, up to QuietParentsKept; `quietLone`:
        // a quiet download without a parent is among them, or more parents.
        static constexpr qsizetype QuietParentsKept = 16;
        QSet<qint64> quietParents;
        bool quietLone = false;
        // Places [finishedLow, finishedHigh) hold finished quiet states, which
        // change no decision: a walk steps over them. A list's finished
        // children lie between its parent at the head and the running ones,
        // and each pass walked them all. Any change or move within it, or a
        // download of it found running, empties it.
        int finishedLow = 0;
        int finishedHigh = 0;
        static constexpr int FinishedRunLeast = 8;
        void dropFinishedRunAt(int place);

        void forget(const QList<qint64>& ids);
        void forgetAll();
        // The entries at these places of the view changed or moved.
        void forgetPlaces(const QList<int>& places);
        void viewChanged();
    };
    std::shared_ptr<KeptStates> keptStates() const { return m_kept; }
    // Records a pass read in full since the start, kept states aside: with
    // the states kept, a batch's count grows with its changes, not with its
    // passes times its queue.
    quint64 recordReadsCount() const { return m_recordReads; }
    // Queue entries the last pass made candidates of.
    int lastWalked() const { return m_lastWalked; }
    // Candidates made anew (not written over) since the start: a pass that
    // stops early should not make one for every queued download.
    quint64 candidatesMadeCount() const { return m_candidatesMade; }
    // Off: every pass walks the queue whole below its bound; for the tests
    // that compare both.
    void setStopsEarly(bool on) { m_stopsEarly = on; }

private:
    // The entry's kept state, made anew from the view where it moved or its
    // record changed; null without a record. Under the view's, the run-time
    // keeper's and the states' locks.
    RecordState* keptStateAt(int index, bool trustPlaces, const QtReadLock& runTimeLock) const;
    // Makes the candidate of a place below the snapshot's pullBelow; false
    // without a record. Takes the locks itself.
    bool pullCandidate(int index, const AutoStartSnapshot& snapshot, AutoStartCandidate& c);
    static bool isQuiet(const RecordState& state, const AutoStartCandidate& c);
    // The places left hold shown children only, of parents each with a
    // waiting child among those made.
    static bool everyPulledChildLast(const AutoStartSnapshot& snapshot);
    // No quiet entry at `place` or below can change the decision from here.
    bool restChangesNothing(const AutoStartSnapshot& snapshot, const AutoStartPassState& state, int place) const;

    RecordState recordState(qint64 id, const AbstractDownloadPersistentInfo& info,
                            const QtReadLock* runTimeLock) const;
    // The place in m_serverTable of the server of the download's URL.
    int serverPlace(qint64 id, const QtCompactUrl& url) const;
    // Makes `c` the candidate of the download, whatever it held before;
    // `live`: the download object in the pack, if any.
    void fillCandidate(AutoStartCandidate& c, int index, qint64 id, const AbstractDownloadPersistentInfo& info,
                       const RecordState& state, const AutoStartSnapshot& snapshot,
                       const AbstractDownload* live) const;
    // Notes what the decision's first walk looks for; false when `c` went to
    // the tail, after the others.
    bool placeCandidate(AutoStartCandidate& c, qsizetype count, QSet<qint64>& parentsWithWaitingChild,
                        AutoStartSnapshot::FirstWalk& firstWalk, QList<int>& runningKeptInTail) const;
    bool isStorageForbidden(int storageId) const;
    void considerCandidate(AutoStartSnapshot& snapshot, AutoStartPassState& state, const AutoStartCandidate& c);
    void takeIntoAccount(AutoStartSnapshot& snapshot, AutoStartPassState& state, const AutoStartCandidate& c,
                         bool small, bool tooSlow);
    bool hasConnectionSlot(const AutoStartSnapshot& snapshot, const AutoStartPassState& state,
                           const AutoStartCandidate& c);
    bool isParentFinished(qint64 parentId) const;

    AbstractDownloadsAutoStartManager& m;
    // Of the running decision: its wall milliseconds, the module pauses asked
    // so far and whether its lines are written.
    qint64 m_nowMs = 0;
    QHash<QString, int> m_pauses;
    QHash<qint64, QtHostAndPort> m_servers;
    // Of the decision's snapshot: its parents, whether finished.
    QHash<qint64, bool> m_parentsFinished;
    bool m_logs = false;
    mutable QList<AutoStartCandidate> m_spareCandidates;
    // Waiting children put after the others while a snapshot is built.
    mutable QList<AutoStartCandidate> m_tail;
    const std::shared_ptr<KeptStates> m_kept = std::make_shared<KeptStates>();
    // Module uids of the states, each once; only the pass's thread uses them.
    mutable QList<QString> m_moduleUids;
    // Servers of the states, each once; same thread.
    mutable quint64 m_recordReads = 0;
    mutable QList<QtHostAndPort> m_serverTable;
    mutable QHash<QtHostAndPort, int> m_serverPlaces;
    // The URL each download's server was taken from, and its place: a queued
    // download is a candidate of many passes, and its URL's parse cost more
    // than the rest of its state. Same thread.
    mutable QHash<qint64, std::pair<QtCompactUrl, int>> m_serverOfDownload;
    static constexpr qsizetype ServersOfDownloadsBound = 1 << 16;
    // While a snapshot is built: the storages asked so far, whether forbidden.
    mutable std::optional<QHash<int, bool>> m_forbiddenOfSnapshot;
    // The storage asked last in this snapshot and its answer: most of a
    // queue shares one storage.
    mutable int m_lastStorageOfSnapshot = 0;
    mutable bool m_lastStorageForbidden = false;
    mutable bool m_lastStorageKnown = false;
    bool m_stopsEarly = true;
    mutable int m_lastWalked = 0;
    mutable quint64 m_candidatesMade = 0;
    AutoStartCandidate m_pulled;
    // Pulled children that go after the tail, in the order pulled.
    QList<AutoStartCandidate> m_pulledTail;
};
