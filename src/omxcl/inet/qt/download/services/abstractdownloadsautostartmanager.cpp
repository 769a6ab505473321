/*
 * Decides which downloads of a sorted view run. Changes of records, flags, locks, storages and
 * settings move a bound in the view and schedule a pass; the pass takes a snapshot from the bound
 * downwards, decides within the limits on slots, connections and queries, and the manager sends
 * the resulting commands. Beside the passes, info queries wait in a queue of their own and are
 * granted connections as these come free. What a pass read from the records is kept for the next
 * one and dropped by direct signal connections, under a mutex, since records may change in other
 * threads.
 */
#include "abstractdownloadsautostartmanager.h"

#include "abstractdownloadsinfosflagstracker.h"
#include "abstractdownloadsruntimeinfosflagstracker.h"
#include "abstractdownloadsspeedtracker.h"
#include "abstractdownloadstotalspeedtracker.h"
#include "app/qt/qtqobjectstracker.h"
#include "data/qt/omxtree.h"
#include "inet/qt/download/abstractdownloadlocalsources.h"
#include "inet/qt/download/abstractdownloadmodule.h"
#include "inet/qt/download/abstractdownloadslocksmanager.h"
#include "inet/qt/download/abstractdownloadsmoduleskeeper.h"
#include "inet/qt/download/abstractdownloadspack.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsmanager.h"
#include "inet/qt/download/manager/abstractdownloadsnetworkconnectionstracker.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadssortedpersistentinfos.h"
#include "inet/qt/download/manager/downloadsmanagerdownloadinfochanger.h"
#include "qt/misc/qtforbiddenstoragesmanager.h"
#include "qtapplogstream.h"

#include <QDateTime>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <optional>
#include <sys/mman.h>

namespace {

constexpr quint64 kAsmAutoStartAllowed = 0x4;
constexpr quint64 kAsmUserPaused = 0x20;
constexpr quint64 kAsmPostFinishedDisabled = 0x10000;
constexpr quint64 kAsmFlagsGroup = 0x4;
constexpr quint64 kAsmErrorGroup = 0x40;
constexpr int kAsmConnectionsHistory = 180;

#define ASM_LOG OMX_LOG(4, 0x2) << "[AbstractDownloadsAutoStartManager]: "

QString asmIdsText(const QList<qint64>& ids)
{
    QString text = QStringLiteral("[");
    for (int i = 0; i < ids.size(); ++i) {
        if (i)
            text += QLatin1Char(',');
        text += QString::number(ids[i]);
    }
    return text + QLatin1Char(']');
}

struct RunningTreeItem
{
    qint64 id = -1;
    bool running = false;
};

using RunningTree = omx::tree<RunningTreeItem>;

// Writes the children of the root in nested brackets, without the root itself. A running 5 with a
// running child 6 and an idle child 7 gives "(5(6,7<not_running>))"; a root without children gives
// an empty text.
void asmTreeText(const RunningTree& node, QString& out)
{
    const bool isRoot = !node.parent();
    if (!isRoot) {
        out += QString::number(node.value().id);
        if (!node.value().running)
            out += QLatin1String("<not_running>");
    }
    if (node.children().empty())
        return;
    out += QLatin1Char('(');
    bool first = true;
    for (const auto& child : node.children()) {
        if (!first)
            out += QLatin1Char(',');
        first = false;
        asmTreeText(*child, out);
    }
    out += QLatin1Char(')');
}

} // namespace

// Zero passes for each field, but its sense differs: for the download and connection limits and
// the ratio it means no limit (see buildSnapshot and fillCandidate), while for the three
// additional counts it means that no such extra download is allowed.
bool AbstractDownloadsAutoStartManager::Settings::isValid() const
{
    return maxDownloads >= 0 && maxAdditionalQueryInfoDownloads >= 0 && maxAdditionalSmallDownloads >= 0
        && maxAdditionalDownloadsIfTotalSpeedIsTooSlow >= 0 && maxConnections >= 0 && maxConnectionsPerServer >= 0
        && maxURatio >= 0 && maxDownloadSpeed >= 0;
}

// Holds back the notifications of both keepers for its lifetime when an operation touches more
// than 3 downloads, so a batch is announced together. Three ids leave the notifications as they
// are, four suspend them. The destructor resumes in the reverse order of the constructor, and the
// object keeps its own shared pointers, so it resumes the very keepers it suspended.
class AbstractDownloadsAutoStartManager::BatchNotifications
{
public:
    BatchNotifications(const AbstractDownloadsAutoStartManager& manager, qsizetype count)
        : m_active(count > 3), m_infos(manager.m_infosKeeper), m_runTime(manager.m_runTimeInfos)
    {
        if (!m_active)
            return;
        if (m_infos)
            m_infos->suspendNotifications();
        if (m_runTime)
            m_runTime->suspendNotifications();
    }
    ~BatchNotifications()
    {
        if (!m_active)
            return;
        if (m_runTime)
            m_runTime->resumeNotifications();
        if (m_infos)
            m_infos->resumeNotifications();
    }

private:
    bool m_active;
    QSharedPointer<AbstractDownloadsInfosKeeper> m_infos;
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> m_runTime;
};

namespace {

// The keepers' signals of records added, changed, removed or all replaced.
template <typename Keeper>
void asmForgetStatesOnChanges(QObject* context, Keeper* keeper,
                              const std::shared_ptr<AbstractDownloadsAutoStartPass::KeptStates>& kept)
{
    // Each connection holds the shared pointer to the states and not the pass, so a signal
    // delivered in another thread finds the states alive for as long as the connection itself
    // exists.
    const auto forget = [kept](const QList<qint64>& ids) { kept->forget(ids); };
    QObject::connect(keeper, &Keeper::reseted, context, [kept] { kept->forgetAll(); }, Qt::DirectConnection);
    QObject::connect(keeper, &Keeper::added, context, forget, Qt::DirectConnection);
    QObject::connect(keeper, &Keeper::changed, context, forget, Qt::DirectConnection);
    QObject::connect(keeper, &Keeper::removed, context, forget, Qt::DirectConnection);
}

// Large pages under a long queue's tables, asked for before they are first
// touched: every pass walks them whole, and with small pages it misses the
// address translations at every page. Refused, it costs nothing.
void asmAdviseLargePages(const void* data, std::size_t bytes)
{
    // The start is rounded up and the end down to 2 MiB, because only whole large pages inside the
    // range can be asked for. A table at 3 MiB that is 4 MiB long gives 4 MiB to 6 MiB, one large
    // page; a table shorter than 2 MiB gives none, and the call is left out.
    constexpr std::uintptr_t large = std::uintptr_t(2) << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + large - 1) & ~(large - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(large - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

} // namespace

// Each collaborator may be null: its connections are then not made, and the methods test for it
// where they use it. The connections that must see a change before the next pass are direct; the
// manager's own slots use the default kind and so run in its thread.
AbstractDownloadsAutoStartManager::AbstractDownloadsAutoStartManager(
    QSharedPointer<AbstractDownloadsManager> downloadsManager, QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
    QSharedPointer<AbstractDownloadsSortedPersistentInfos> sortedInfos,
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos,
    QSharedPointer<AbstractDownloadsInfosFlagsTracker> flagsTracker,
    QSharedPointer<AbstractDownloadsRunTimeInfosFlagsTracker> flags2Tracker,
    QSharedPointer<AbstractDownloadsLocksManager> locksManager, QSharedPointer<AbstractDownloadsSpeedTracker> speedTracker,
    QSharedPointer<AbstractDownloadsTotalSpeedTracker> totalSpeedTracker,
    QSharedPointer<QtForbiddenStoragesManager> forbiddenStorages,
    QSharedPointer<AbstractDownloadsModulesKeeper> modulesKeeper, QObject* parent)
    : QObject(parent), m_downloadsManager(std::move(downloadsManager)), m_infosKeeper(std::move(infosKeeper)),
      m_sortedInfos(std::move(sortedInfos)), m_runTimeInfos(std::move(runTimeInfos)),
      m_flagsTracker(std::move(flagsTracker)), m_flags2Tracker(std::move(flags2Tracker)),
      m_locksManager(std::move(locksManager)), m_speedTracker(std::move(speedTracker)),
      m_totalSpeedTracker(std::move(totalSpeedTracker)), m_forbiddenStorages(std::move(forbiddenStorages)),
      m_modulesKeeper(std::move(modulesKeeper)), m_steadyClock([timer = std::make_shared<QElapsedTimer>()] {
          if (!timer->isValid())
              timer->start();
          return timer->elapsed();
      }),
      m_wallClock([] { return QDateTime::currentMSecsSinceEpoch(); }),
      m_pass(std::make_unique<AbstractDownloadsAutoStartPass>(*this))
{
    // The first call starts the default clock's timer, so steady times count from construction and
    // not from the first pass.
    m_steadyClock();
    m_delayTimer = new QTimer(this);
    m_delayTimer->setSingleShot(true);
    connect(m_delayTimer, &QTimer::timeout, this, &AbstractDownloadsAutoStartManager::processDownloads);
    m_passTimer = new QTimer(this);
    m_passTimer->setSingleShot(true);
    m_passTimer->setInterval(RecordChangesPassIntervalMs);
    connect(m_passTimer, &QTimer::timeout, this, &AbstractDownloadsAutoStartManager::processDownloadsByTimer);
    m_restTimer = new QTimer(this);
    m_restTimer->setSingleShot(true);
    connect(m_restTimer, &QTimer::timeout, this, &AbstractDownloadsAutoStartManager::processDownloadsAfterRest);

    if (m_downloadsManager) {
        if (const auto pack = m_downloadsManager->pack()) {
            m_connectionsTracker =
                trackQObject(new AbstractDownloadsNetworkConnectionsTracker(pack, kAsmConnectionsHistory, this));
            // Its ticks run while downloads do: a connection a transfer closes
            // reaches a waiting query within a second.
            connect(m_connectionsTracker->timer(), &QTimer::timeout, this,
                    &AbstractDownloadsAutoStartManager::grantQuerySlots);
            connect(pack.data(), &AbstractDownloadsPack::downloadRunning, this,
                    &AbstractDownloadsAutoStartManager::onDownloadRunning);
        }
        connect(m_downloadsManager.data(), &AbstractDownloadsManager::forbiddenToStart, this,
                &AbstractDownloadsAutoStartManager::onDownloadForbiddenToStart);
    }
    // Directly, in the thread that changed a record: the next pass must not
    // read a state the change made stale.
    if (m_infosKeeper)
        asmForgetStatesOnChanges(this, m_infosKeeper.data(), m_pass->keptStates());
    if (m_runTimeInfos)
        asmForgetStatesOnChanges(this, m_runTimeInfos.data(), m_pass->keptStates());
    if (m_sortedInfos) {
        // Directly too, so that a pass looks at the view only where it changed.
        const auto kept = m_pass->keptStates();
        // An entry added or removed shifts the places after it, so the whole view counts as
        // changed. The "changed" signal moves nothing, and there only the named places are marked.
        const auto moved = [kept](const QList<int>&) { kept->viewChanged(); };
        AbstractDownloadsSortedPersistentInfos* view = m_sortedInfos.data();
        connect(view, &AbstractDownloadsSortedPersistentInfos::reseted, this, [kept] { kept->viewChanged(); },
                Qt::DirectConnection);
        connect(view, &AbstractDownloadsSortedPersistentInfos::added, this, moved, Qt::DirectConnection);
        connect(view, &AbstractDownloadsSortedPersistentInfos::removed, this, moved, Qt::DirectConnection);
        connect(view, &AbstractDownloadsSortedPersistentInfos::changed, this,
                [kept](const QList<int>& places) { kept->forgetPlaces(places); }, Qt::DirectConnection);
        // For one sender Qt calls directly connected receivers in the order of their connection,
        // so the kept states are marked stale before the manager's own slot for the same signal
        // raises the bound.
        connect(m_sortedInfos.data(), &AbstractDownloadsSortedPersistentInfos::reseted, this,
                &AbstractDownloadsAutoStartManager::onInfosReseted);
        connect(m_sortedInfos.data(), &AbstractDownloadsSortedPersistentInfos::added, this,
                &AbstractDownloadsAutoStartManager::onInfosAdded);
        connect(m_sortedInfos.data(), &AbstractDownloadsSortedPersistentInfos::changed, this,
                &AbstractDownloadsAutoStartManager::onInfosChanged);
        connect(m_sortedInfos.data(), &AbstractDownloadsSortedPersistentInfos::removed, this,
                &AbstractDownloadsAutoStartManager::onInfosRemoved);
    }
    if (m_flagsTracker)
        connect(m_flagsTracker.data(), &AbstractDownloadsInfosFlagsTracker::flagsChanged, this,
                &AbstractDownloadsAutoStartManager::onFlagsChanged);
    if (m_flags2Tracker)
        connect(m_flags2Tracker.data(), &AbstractDownloadsRunTimeInfosFlagsTracker::flagsChanged, this,
                &AbstractDownloadsAutoStartManager::onFlags2Changed);
    if (m_locksManager)
        connect(m_locksManager.data(), &AbstractDownloadsLocksManager::lockChanged, this,
                &AbstractDownloadsAutoStartManager::onDownloadLockChanged);
    if (m_forbiddenStorages)
        connect(m_forbiddenStorages.data(), &QtForbiddenStoragesManager::changed, this,
                &AbstractDownloadsAutoStartManager::onForbiddenStoragesChanged);
}

AbstractDownloadsAutoStartManager::~AbstractDownloadsAutoStartManager() = default;

// An empty function leaves the clock in use. The time of the last pass is a reading of the steady
// clock, so a clock set after a pass has to count from the same zero point, or the interval in
// scheduleProcessing is measured wrongly.
void AbstractDownloadsAutoStartManager::setClocks(SteadyClock steady, WallClock wall)
{
    if (steady)
        m_steadyClock = std::move(steady);
    if (wall)
        m_wallClock = std::move(wall);
}

bool AbstractDownloadsAutoStartManager::isInOwnThread() const
{
    return thread() == QThread::currentThread();
}

// Refuses a bad set as a whole. Only a changed ratio resets the bound, because the ratio decides
// in fillCandidate whether a finished download can run at all. The limits on slots and connections
// need no reset: considerCandidate keeps downloads that merely wait for a slot within the bound.
void AbstractDownloadsAutoStartManager::setSettings(const Settings& settings)
{
    if (!settings.isValid()) {
        ASM_LOG << "refusing settings with a negative count, ratio or speed; the previous settings stay";
        return;
    }
    if (settings == m_settings)
        return;
    if (settings.maxURatio != m_settings.maxURatio)
        resetBound();
    m_settings = settings;
    // After the assignment above, since the grant reads its connection limits from m_settings; a
    // raised limit lets waiting queries go now instead of at the next pass.
    grantQuerySlots();
    scheduleProcessing(true);
}

// Processing bound

void AbstractDownloadsAutoStartManager::setBound(int bound)
{
    // The bound is the highest place the next pass looks at; the walk goes from there down to 0,
    // so higher places have precedence. It is held between -1, nothing to look at, and the last
    // place: with 5 entries, 9 becomes 4 and -7 becomes -1, and an empty view always gives -1.
    const int size = m_sortedInfos ? m_sortedInfos->count() : 0;
    m_bound = std::clamp(bound, -1, size - 1);
}

void AbstractDownloadsAutoStartManager::resetBound()
{
    setBound(m_sortedInfos ? m_sortedInfos->count() - 1 : -1);
}

// Moves the bound up and never down. A changed entry below the bound is visited anyway, and
// lowering the bound for it would leave out the entries between.
void AbstractDownloadsAutoStartManager::raiseBound(int index)
{
    if (index > m_bound)
        setBound(index);
}

void AbstractDownloadsAutoStartManager::raiseBoundTo(qint64 id)
{
    if (!m_sortedInfos)
        return;
    // An id the view does not hold ends here with no pass, as its place cannot be told.
    const int index = m_sortedInfos->indexOf(id);
    if (index < 0)
        return;
    raiseBound(index);
    scheduleProcessing(true);
}

// Scheduling

int AbstractDownloadsAutoStartManager::restLeftMs() const
{
    // Milliseconds a new pass still has to wait after one that walked a long queue; 0 after a
    // short walk or before the first pass. The rest is the last pass's length times a factor, up
    // to a maximum, so that passes take a bounded share of the thread's time.
    if (m_lastPassWalked < LongQueueEntries || !m_sinceLastPass.isValid())
        return 0;
    const qint64 restNs = std::min<qint64>(m_lastPassNs * PassRestFactor, qint64(PassRestMaxMs) * 1000000);
    const qint64 leftNs = restNs - m_sinceLastPass.nsecsElapsed();
    // Rounded up, so the timer does not fire before the rest is over: 2500000 ns left gives 3 ms,
    // and 1 ns gives 1 ms.
    return leftNs <= 0 ? 0 : int((leftNs + 999999) / 1000000);
}

// Brings many requests together into one pass. While a pass is queued or waits for its rest,
// further requests return at once, since that pass reads the state as it is when it runs. An
// immediate request ignores a pass waiting on the interval timer and may overtake it; even so the
// pass never runs within this call.
void AbstractDownloadsAutoStartManager::scheduleProcessing(bool immediately)
{
    if (!m_enabled || m_queuedPassPending || m_restPassPending)
        return;
    if (!immediately) {
        if (m_timerPassPending)
            return;
        // Soon after a pass, a request that is not urgent waits a full interval counted from now,
        // not the remainder of the current one. A negative time of the last pass skips this wait.
        if (m_lastPassTime >= 0 && m_steadyClock() - m_lastPassTime < RecordChangesPassIntervalMs) {
            m_timerPassPending = true;
            m_passTimer->start(RecordChangesPassIntervalMs);
            return;
        }
    }
    if (const int rest = m_restWaived ? 0 : restLeftMs(); rest > 0) {
        // Every change until then is seen by that one pass.
        m_restPassPending = true;
        m_restTimer->start(rest);
        return;
    }
    // Set before the call is posted and cleared when it arrives, so any number of changes in
    // between adds no second event.
    m_queuedPassPending = true;
    // Not by name: the look-up of the slot's name came with every pass.
    QMetaObject::invokeMethod(this, &AbstractDownloadsAutoStartManager::processDownloadsByInvoke, Qt::QueuedConnection);
}

void AbstractDownloadsAutoStartManager::processDownloadsAfterRest()
{
    // Cleared before anything else: with the flag still set, scheduleProcessing would take this
    // pass for one yet to come and return, and no pass would follow.
    m_restPassPending = false;
    if (m_busy)
        scheduleProcessing(true);
    else
        processDownloads();
}

void AbstractDownloadsAutoStartManager::processDownloadsByInvoke()
{
    m_queuedPassPending = false;
    if (m_busy)
        scheduleProcessing(true);
    else
        processDownloads();
}

void AbstractDownloadsAutoStartManager::processDownloadsByTimer()
{
    // Clearing the flag lets the next change that is not urgent start the timer again.
    m_timerPassPending = false;
    // Also when the timeout was delivered by other means.
    m_passTimer->stop();
    if (!m_busy)
        processDownloads();
}

// Every pass comes through here, whichever timer or event asked for it. The busy flag keeps a pass
// from starting inside another: the commands a pass sends can lead to signals that come back to
// the manager while it still works on the decision.
void AbstractDownloadsAutoStartManager::processDownloads()
{
    if (!m_enabled || m_busy || !m_sortedInfos)
        return;
    if (m_bound < -1) {
        ASM_LOG << "warning: invalid current info index detected.";
        resetBound();
    }
    // A bound of -1 means no entry could run when last looked at, or that the view is empty; a
    // change has to raise the bound first.
    if (m_bound == -1)
        return;
    ASM_LOG << "processing downloads...";
    // This pass sees what a pass after the rest would have seen.
    if (m_restPassPending) {
        m_restPassPending = false;
        m_restTimer->stop();
    }
    m_busy = true;
    QElapsedTimer length;
    length.start();
    performPass();
    // Measured over the whole pass, commands included, as restLeftMs derives the following rest
    // from it. The rest itself counts from the moment taken on the next line.
    m_lastPassNs = length.nsecsElapsed();
    m_sinceLastPass.start();
    // A waived rest is good for one pass; the next one over a long queue rests again unless enough
    // slots come free anew.
    m_restWaived = false;
    // The peak starts over from what runs now, the downloads just started included where they run
    // already. onDownloadRunning raises it later, and slotsFreedSincePass compares against it.
    m_peakRunningSincePass =
        m_downloadsManager && m_downloadsManager->pack() ? m_downloadsManager->pack()->runningDownloadsIds().size() : 0;
    m_lastPassTime = m_steadyClock();
    m_busy = false;
}

// One round: grant waiting queries, take the snapshot, decide, then send starts, queries and stops
// in that order. The decision is complete before the first command goes out, so whatever a command
// changes is left to a later pass.
void AbstractDownloadsAutoStartManager::performPass()
{
    if (QtAppLogStream::isAccepted(4, 0x2))
        logRunningTree();
    // Waiting queries come before the downloads this pass would start.
    grantQuerySlots();

    ++m_passesCount;
    AbstractDownloadsAutoStartPass::AutoStartSnapshot snapshot = m_pass->buildSnapshot();
    const AbstractDownloadsAutoStartPass::AutoStartDecision decision = m_pass->decide(snapshot);
    // Gives the candidate list back for the next snapshot to write over. It must follow decide(),
    // which reads the list; the decision holds only ids and reasons and does not depend on it.
    m_pass->recycle(std::move(snapshot));
    // Read after decide() and not after buildSnapshot(), because the decision adds the places it
    // pulls in itself to the same counter.
    m_lastPassWalked = m_pass->lastWalked();
    m_walkedEntriesCount += quint64(m_lastPassWalked);

    // Under a connection limit a download not built yet is built first, its
    // query within the limits, and a later pass starts it: a start that waits
    // for the build would come when nobody counts it.
    const bool connectionsLimited = m_settings.maxConnections > 0 || m_settings.maxConnectionsPerServer > 0;
    if (!decision.toStart.isEmpty()) {
        ASM_LOG << "to start: " << asmIdsText(decision.toStart);
        for (qint64 id : decision.toStart)
            sendCommand(id, !connectionsLimited || isBuilt(id) ? AdcStart : AdcQueryInfo);
    }
    if (!decision.toQuery.isEmpty()) {
        ASM_LOG << "to query: " << asmIdsText(decision.toQuery);
        for (qint64 id : decision.toQuery) {
            // The record a pass reads may lag behind a build that just ended.
            if (!isBuilt(id))
                sendCommand(id, AdcQueryInfo);
        }
    }
    // In the compliant mode downloads to stop are still worked out but are left running, and the
    // limits then act on new starts only.
    if (!m_settings.trafficLimitsCompliantMode && !decision.toStopIds.isEmpty()) {
        ASM_LOG << "to stop: " << asmIdsText(decision.toStopIds);
        for (int i = 0; i < decision.toStopIds.size(); ++i) {
            ASM_LOG << "stopping download #" << decision.toStopIds[i]
                    << " due to reason: " << decision.toStopReasons.value(i);
            sendCommand(decision.toStopIds[i], AdcStop);
        }
    }
    // One timer serves the shortest wait. With 5000 ms left on it, a new delay of 2000 ms restarts
    // it, while one of 8000 ms leaves it alone, as the earlier pass works out the remaining delay
    // again.
    if (decision.delay > 0 && (!m_delayTimer->isActive() || m_delayTimer->remainingTime() > decision.delay)) {
        ASM_LOG << "scheduling additional processing in " << decision.delay << "ms";
        m_delayTimer->start(decision.delay);
    }
}

// Writes the running downloads with their parents to the log. Parents that do not run are added
// too, so the nesting can be read, and the ids are sorted first, so that equal states give equal
// text. It needs both the pack and the infos keeper.
void AbstractDownloadsAutoStartManager::logRunningTree() const
{
    const auto pack = m_downloadsManager ? m_downloadsManager->pack() : nullptr;
    if (!pack || !m_infosKeeper)
        return;
    const QSet<qint64> running = pack->runningDownloadsIds();
    QList<qint64> ids(running.cbegin(), running.cend());
    std::sort(ids.begin(), ids.end());

    const RunningTree::pointer root = RunningTree::create({-1, false});
    QHash<qint64, RunningTree::pointer> nodes;
    {
        const auto lock = m_infosKeeper->readLock();
        // Adds the node of `id` below its parent's; null without a record.
        std::function<RunningTree::pointer(qint64, int)> addNode = [&](qint64 id, int depth) -> RunningTree::pointer {
            const auto ref = m_infosKeeper->infoRefNoLock(id);
            if (ref.isNull())
                return nullptr;
            // A node met again, as a parent of several downloads is, must not be added twice; the
            // map from id to node sees to that.
            if (const auto found = nodes.value(id)) {
                found->value().running = running.contains(id);
                return found;
            }
            // The root stands in when there is no parent, when the parent has no record, or when
            // the chain is cut by the depth limit.
            RunningTree::pointer parentNode = root;
            const qint64 parentId = ref.info()->parentDownloadId;
            // A parent chain from a damaged database may loop: stop at a sane depth.
            if (parentId != -1 && parentId != id && depth < 64) {
                if (const auto p = addNode(parentId, depth + 1))
                    parentNode = p;
            }
            const auto node = parentNode->addChild({id, running.contains(id)});
            nodes.insert(id, node);
            return node;
        };
        for (qint64 id : std::as_const(ids))
            addNode(id, 0);
    }
    QString text;
    asmTreeText(*root, text);
    ASM_LOG << "running: " << text;
}

void AbstractDownloadsAutoStartManager::sendCommand(qint64 id, int cmd)
{
    if (m_downloadsManager)
        m_downloadsManager->doDownloadCommand(id, AbstractDownloadCommand(cmd), false, false);
}

// Query slots

void AbstractDownloadsAutoStartManager::requestQuerySlot(qint64 id, const QtHostAndPort& server, Granted granted)
{
    // Registers a query that needs one connection and calls `granted` once the limits allow it,
    // which may happen before this method returns. An empty callback is ignored. The caller gives
    // the connection back through releaseQuerySlot(); a slot held counts against the limits until
    // then.
    if (!isInOwnThread()) {
        ASM_LOG << "warning: query slot asked from another thread for #" << id;
        QMetaObject::invokeMethod(this, [=, this] { requestQuerySlot(id, server, granted); }, Qt::QueuedConnection);
        return;
    }
    if (!granted)
        return;
    // A second request for the same download replaces the first: a slot it holds is given up and a
    // place in the queue is lost, so one id is never both waiting and held, and the new request
    // joins at the end.
    m_heldQueries.remove(id);
    removeWaitingQuery(id);
    m_waitingQueries.append({id, server, std::move(granted)});
    m_waitingQueryIds.insert(id);
    ++m_waitingPerServer[server];
    // When called from inside a running grant walk, this only asks that walk to start over, so the
    // query may still be waiting afterwards although a slot is free.
    grantQuerySlots();
    if (m_waitingQueryIds.contains(id))
        ASM_LOG << "query of #" << id << " waits for a connection slot";
}

void AbstractDownloadsAutoStartManager::releaseQuerySlot(qint64 id)
{
    if (!isInOwnThread()) {
        QMetaObject::invokeMethod(this, [=, this] { releaseQuerySlot(id); }, Qt::QueuedConnection);
        return;
    }
    // Covers both cases: a query that gives up while it waits, and one that ends while it holds a
    // slot. Only the second frees a connection, so only then are a grant and a pass asked for.
    removeWaitingQuery(id);
    if (!m_heldQueries.remove(id))
        return;
    // Given out from the event loop, not within this call: the build that
    // gave it back may go on at once with a candidate module's query, which
    // then takes the connection its first query left.
    scheduleQueryGrant();
    // A download to start may find the connection free now.
    scheduleProcessing(true);
}

void AbstractDownloadsAutoStartManager::removeWaitingQuery(qint64 id)
{
    // The set answers quickly for the usual case of an id that does not wait; only a real hit pays
    // for the scan of the list.
    if (!m_waitingQueryIds.contains(id))
        return;
    for (qsizetype i = 0; i < m_waitingQueries.size(); ++i) {
        if (m_waitingQueries.at(i).id == id) {
            takeWaitingQuery(i);
            return;
        }
    }
}

// The single way out of the waiting list, which keeps the list, the set of ids and the count per
// server in step. A server's count goes from 2 to 1 and stays, but from 1 to 0 its entry is
// erased, so the map holds exactly the servers somebody waits for.
AbstractDownloadsAutoStartManager::WaitingQuery AbstractDownloadsAutoStartManager::takeWaitingQuery(qsizetype at)
{
    WaitingQuery query = m_waitingQueries.takeAt(at);
    m_waitingQueryIds.remove(query.id);
    const auto it = m_waitingPerServer.find(query.server);
    if (it != m_waitingPerServer.end() && --it.value() <= 0)
        m_waitingPerServer.erase(it);
    return query;
}

// Goes through the servers waited for and not through the queries, so a thousand queries to one
// server cost a single look-up.
bool AbstractDownloadsAutoStartManager::everyWaitingServerIn(const QSet<QtHostAndPort>& servers) const
{
    for (auto it = m_waitingPerServer.cbegin(); it != m_waitingPerServer.cend(); ++it) {
        if (!servers.contains(it.key()))
            return false;
    }
    return true;
}

// Posts one grant for however many connections are released before the event loop runs, and none
// when nobody waits.
void AbstractDownloadsAutoStartManager::scheduleQueryGrant()
{
    if (m_grantPending || m_waitingQueries.isEmpty())
        return;
    m_grantPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the grant, so that a query that ends during it can post the next one.
            m_grantPending = false;
            grantQuerySlots();
        },
        Qt::QueuedConnection);
}

QtConnectionsMap AbstractDownloadsAutoStartManager::uncountedQueryConnections() const
{
    QtConnectionsMap map;
    addUncountedQueryConnections(map);
    return map;
}

// Adds to the counts already in `map` and does not clear them; grantQuerySlots sets its map to 0
// beforehand.
void AbstractDownloadsAutoStartManager::addUncountedQueryConnections(QtConnectionsMap& map) const
{
    const auto pack = m_downloadsManager ? m_downloadsManager->pack() : nullptr;
    const QtHostAndPort* server = nullptr;
    int count = 0;
    for (auto it = m_heldQueries.cbegin(); it != m_heldQueries.cend(); ++it) {
        const auto live = pack ? pack->download(it.key()) : nullptr;
        // A running download is counted by the connections it shows; one not
        // connected yet, or a query object the pack does not hold, by its slot.
        if (live && live->isRunning() && sumOfConnections(live->connectionsMap()) > 0)
            continue;
        // Counted per run of one server: a batch's queries mostly share one,
        // and each look-up hashes its host.
        if (server && *server == it.value()) {
            ++count;
            continue;
        }
        if (server)
            map[*server].count += count;
        // Points into the table of held queries, which must not change during the loop. With held
        // queries to A, A and B, the 2 for A are added when B is met, and the 1 for B after the
        // loop.
        server = &it.value();
        count = 1;
    }
    if (server)
        map[*server].count += count;
}

// Walks the waiting queries in order of arrival and grants each one that fits the total and its
// server's limit. A full server holds up only its own queries, and later ones to other servers may
// pass them. The counts are taken afresh for each walk, then kept up by the grants.
void AbstractDownloadsAutoStartManager::grantQuerySlots()
{
    // A callback below may end its query or ask for another and arrive here again. A nested walk
    // would change the list under the outer one, so it only leaves word that the outer walk is to
    // start over with new counts.
    if (m_granting) {
        m_grantAgain = true;
        return;
    }
    if (m_waitingQueries.isEmpty())
        return;
    m_granting = true;
    const auto pack = m_downloadsManager ? m_downloadsManager->pack() : nullptr;
    do {
        m_grantAgain = false;
        // What is open now, not a running download's recent peak: the web
        // module keeps its transfers' further connections within the same
        // total, and a slot is held only while a query runs.
        // Kept from the last walk with its counts at 0: a map and a set
        // made anew at each query's end cost more than the walk. Servers
        // seen long ago are let go once there are many.
        QtConnectionsMap& open = m_grantOpen;
        if (open.size() > GrantServersKept)
            open.clear();
        for (auto it = open.begin(); it != open.end(); ++it)
            it->count = 0;
        addUncountedQueryConnections(open);
        if (pack) {
            // The running few, not every live download: thousands stay live
            // after their add, and this runs at each query's end.
            for (const qint64 id : pack->runningDownloadsIds()) {
                const auto d = pack->download(id);
                if (d && d->isRunning())
                    applyConnectionsDelta(open, d->connectionsMap(), true);
            }
        }
        // Starts from the held slots and the running downloads' connections, and grows by one with
        // each grant below, so the sum over the map is formed only once per walk.
        int total = sumOfConnections(open);
        const int maxTotal = m_settings.maxConnections;
        const int maxPerServer = m_settings.maxConnectionsPerServer;
        // A server found full stays full for the rest of the walk: only
        // grants change the counts, and they add.
        QSet<QtHostAndPort>& full = m_grantFull;
        if (full.size() > GrantServersKept)
            full.clear();
        for (auto it = full.begin(); it != full.end();)
            it = full.erase(it);
        std::optional<QtHostAndPort> lastFull;
        // `i` moves on only past a query that is skipped: a granted one is taken out of the list
        // and the next slides into its place. With A, B and C waiting, granting A leaves B at
        // place 0.
        for (qsizetype i = 0; i < m_waitingQueries.size() && !m_grantAgain;) {
            // A full total ends the walk, since no query behind this one could be granted either.
            // A limit of 0 or less switches the check off, here and for the servers below.
            if (maxTotal > 0 && total >= maxTotal)
                break;
            ++m_grantWalkedCount;
            const QtHostAndPort& server = m_waitingQueries.at(i).server;
            // A batch's queries to one server come one after another.
            if (lastFull && server == *lastFull) {
                ++i;
                continue;
            }
            if (maxPerServer > 0 && open.value(server).count >= maxPerServer) {
                full.insert(server);
                // Thousands may wait on one full server, walked at each query's end.
                if (full.size() >= m_waitingPerServer.size() && everyWaitingServerIn(full))
                    break;
                lastFull = server;
                ++i;
                continue;
            }
            // Taken out of the queue, entered as held and counted before the callback runs, so a
            // callback that releases at once finds its slot. The query is a local copy because the
            // callback may change the list; the reference `server` points into the removed entry
            // and must not be used from here on.
            WaitingQuery query = takeWaitingQuery(i);
            m_heldQueries.insert(query.id, query.server);
            open[query.server].count += 1;
            ++total;
            // May end the query at once and come back here: the walk starts over.
            query.granted();
        }
    } while (m_grantAgain);
    m_granting = false;
}

// Asks the live object first and the stored record only when the pack has none, because the record
// may lag behind. A download with neither counts as not built.
bool AbstractDownloadsAutoStartManager::isBuilt(qint64 id) const
{
    constexpr quint64 kFinal = 0x1;
    if (const auto pack = m_downloadsManager ? m_downloadsManager->pack() : nullptr) {
        if (const auto live = pack->download(id))
            return live->info().flags & kFinal;
    }
    if (!m_infosKeeper)
        return false;
    const auto lock = m_infosKeeper->readLock();
    const auto ref = m_infosKeeper->infoRefNoLock(id);
    return !ref.isNull() && (ref.info()->flags & kFinal);
}

void AbstractDownloadsAutoStartManager::changeFlags(qint64 id, quint64 flags, bool set)
{
    DownloadsManagerDownloadInfoChanger(id, m_infosKeeper, m_downloadsManager).changeFlags(flags, set);
}

// User operations

namespace {

// A download live in the pack counts as known even when the keeper has no record of it.
bool asmIsKnown(const QSharedPointer<AbstractDownloadsInfosKeeper>& infos,
                const QSharedPointer<AbstractDownloadsManager>& manager, qint64 id)
{
    if (infos && infos->contains(id))
        return true;
    return manager && manager->pack() && manager->pack()->download(id);
}

} // namespace

void AbstractDownloadsAutoStartManager::startDownloads(QList<qint64> ids, bool byUser, bool forceStartImmediately,
                                                       bool forceAllowPostFinishedTasks)
{
    // The public operations take their arguments by value and post themselves to the manager's
    // thread when called from another, so flags, commands and schedules are handled in one thread.
    // The caller then gets control back before anything has happened.
    if (!isInOwnThread()) {
        QMetaObject::invokeMethod(
            this, [=, this] { startDownloads(ids, byUser, forceStartImmediately, forceAllowPostFinishedTasks); },
            Qt::QueuedConnection);
        return;
    }
    {
        // The inner block ends the batch before the pass is scheduled, so the changes held back
        // are announced first.
        const BatchNotifications batch(*this, ids.size());
        for (qint64 id : std::as_const(ids)) {
            if (!asmIsKnown(m_infosKeeper, m_downloadsManager, id))
                continue;
            // A forced start that is neither the user's nor touches the post-finished tasks leaves
            // the record as it is: the download gets the command and nothing else changes.
            if (byUser || !forceStartImmediately || forceAllowPostFinishedTasks) {
                DownloadsManagerDownloadInfoChanger changer(id, m_infosKeeper, m_downloadsManager);
                if (forceAllowPostFinishedTasks)
                    changer.changeFlags(kAsmPostFinishedDisabled, false);
                if (byUser || !forceStartImmediately) {
                    AbstractDownloadPersistentInfo unpause;
                    // The pause is taken off and the automatic start allowed in two updates, since
                    // the first clears bits and the second adds them.
                    unpause.flags = kAsmUserPaused;
                    changer.updateWith(unpause, kAsmFlagsGroup, BfumClear);
                    AbstractDownloadPersistentInfo allow;
                    allow.flags = kAsmAutoStartAllowed;
                    changer.updateWith(allow, kAsmFlagsGroup | kAsmErrorGroup, BfumAdd);
                }
            }
            // Sent straight away without a look at slots or connection limits; the next pass
            // counts the running download like any other.
            if (forceStartImmediately)
                sendCommand(id, AdcStart);
        }
    }
    // Leaves out the pass only for the plain forced start that changed no flags. A user's start,
    // one that is not forced, or one that allows the post-finished tasks asks for a pass.
    if (!(!byUser && forceStartImmediately && !forceAllowPostFinishedTasks))
        scheduleProcessing(true);
}

void AbstractDownloadsAutoStartManager::forceStopDownloads(QList<qint64> ids, bool byUser,
                                                           bool forceDisablePostFinishedTasks,
                                                           bool finalizeInsteadOfStopIfPossible)
{
    if (!isInOwnThread()) {
        QMetaObject::invokeMethod(
            this,
            [=, this] { forceStopDownloads(ids, byUser, forceDisablePostFinishedTasks, finalizeInsteadOfStopIfPossible); },
            Qt::QueuedConnection);
        return;
    }
    // Lives to the end of the method. No pass is asked for here, as the end of a run reaches
    // onDownloadRunning, which schedules one.
    const BatchNotifications batch(*this, ids.size());
    for (qint64 id : std::as_const(ids)) {
        if (!asmIsKnown(m_infosKeeper, m_downloadsManager, id))
            continue;
        // Finalizing takes the place of the stop, and the flags stay as they are: the download
        // keeps its permission to start automatically.
        if (byUser && finalizeInsteadOfStopIfPossible && m_downloadsManager->canFinalizeInsteadOfStop(id)) {
            sendCommand(id, AdcFinalize);
            continue;
        }
        // fillCandidate reads this bit: a finished download that carries it gets
        // PostFinishedTasksOver, so a later pass does not start those tasks again.
        if (forceDisablePostFinishedTasks)
            changeFlags(id, kAsmPostFinishedDisabled, true);
        // Only a stop by the user withdraws the automatic start; a download the program stops
        // keeps that flag.
        if (byUser)
            changeFlags(id, kAsmAutoStartAllowed, false);
        sendCommand(id, AdcStop);
    }
}

void AbstractDownloadsAutoStartManager::forceFinalizeDownloads(QList<qint64> ids, bool byUser)
{
    if (!isInOwnThread()) {
        QMetaObject::invokeMethod(this, [=, this] { forceFinalizeDownloads(ids, byUser); }, Qt::QueuedConnection);
        return;
    }
    {
        const BatchNotifications batch(*this, ids.size());
        for (qint64 id : std::as_const(ids)) {
            if (!asmIsKnown(m_infosKeeper, m_downloadsManager, id))
                continue;
            if (byUser)
                changeFlags(id, kAsmAutoStartAllowed, true);
            sendCommand(id, AdcFinalize);
        }
    }
    if (byUser)
        scheduleProcessing(true);
}

void AbstractDownloadsAutoStartManager::forceRestartDownload(qint64 id, bool byUser)
{
    if (!isInOwnThread()) {
        QMetaObject::invokeMethod(this, [=, this] { forceRestartDownload(id, byUser); }, Qt::QueuedConnection);
        return;
    }
    if (!asmIsKnown(m_infosKeeper, m_downloadsManager, id))
        return;
    if (byUser) {
        // Set before the command, like the schedule below it. The pass is only posted or put on a
        // timer, so the restart goes out ahead of it.
        changeFlags(id, kAsmAutoStartAllowed, true);
        scheduleProcessing(true);
    }
    sendCommand(id, AdcRestart);
}

void AbstractDownloadsAutoStartManager::resetDownloading(qint64 id)
{
    if (!isInOwnThread()) {
        QMetaObject::invokeMethod(this, [=, this] { resetDownloading(id); }, Qt::QueuedConnection);
        return;
    }
    const auto pack = m_downloadsManager ? m_downloadsManager->pack() : nullptr;
    const QSharedPointer<AbstractDownload> d = pack ? pack->download(id) : nullptr;
    // Works on live downloads only; one known just from its record is left untouched.
    if (!d)
        return;
    if (d->isRunning())
        sendCommand(id, AdcStop);
    d->clearLastError();
    if (!(d->info().flags & kAsmAutoStartAllowed))
        changeFlags(id, kAsmAutoStartAllowed, true);
    scheduleProcessing(true);
}

// Turns the passes on or off; running downloads are not stopped by it. Queries can still be
// granted while it is off, since grantQuerySlots does not look at this flag.
void AbstractDownloadsAutoStartManager::enable(bool en)
{
    if (en == m_enabled)
        return;
    m_enabled = en;
    ASM_LOG << "enabled: " << int(en);
    if (!en) {
        // The delay and rest timers end here, and the rest flag has to go with its timer or later
        // requests would wait for it forever. A pass already queued or on the interval timer still
        // arrives, clears its own flag and ends at the check in processDownloads.
        m_delayTimer->stop();
        m_restTimer->stop();
        m_restPassPending = false;
        return;
    }
    // While disabled, the slots for changed and removed records return early and the bound falls
    // behind, so the first pass looks at the whole view.
    resetBound();
    scheduleProcessing(true);
}

void AbstractDownloadsAutoStartManager::setLocalSourcesOnly(bool only)
{
    if (only == m_localSourcesOnly)
        return;
    // Kept even while disabled; enable() resets the bound later, so nothing is lost by returning
    // before the reset below.
    m_localSourcesOnly = only;
    ASM_LOG << "local sources only: " << int(only);
    if (!m_enabled)
        return;
    // Passes while offline lowered the bound past the downloads they held.
    resetBound();
    scheduleProcessing(true);
}

void AbstractDownloadsAutoStartManager::allowPerformPostFinishedTasks(bool allow)
{
    if (allow == m_postFinishedTasksAllowed)
        return;
    m_postFinishedTasksAllowed = allow;
    if (!m_enabled)
        return;
    // Finished downloads refused with PostFinishedTasksOver do not hold the bound up, so it may
    // lie below those this change sets free.
    resetBound();
    scheduleProcessing(true);
}

// Change slots

void AbstractDownloadsAutoStartManager::onInfosReseted()
{
    if (!m_enabled)
        return;
    resetBound();
    scheduleProcessing(true);
}

void AbstractDownloadsAutoStartManager::onInfosAdded(const QList<int>& indices)
{
    if (indices.isEmpty())
        return;
    // Done even while disabled. Insertions shift the places, so the old bound may no longer point
    // at the entry it was set for.
    resetBound();
    if (!m_enabled)
        return;
    if (QtAppLogStream::isAccepted(4, 0x2)) {
        const auto lock = m_sortedInfos->readLock();
        for (int index : indices) {
            if (index < 0 || index >= m_sortedInfos->count())
                continue;
            const auto& item = m_sortedInfos->item(index);
            if (item.info.isNull())
                continue;
            ASM_LOG << "download added: id: " << item.id << ", parent id: " << item.info.info()->parentDownloadId
                    << ", title: " << item.info.info()->effectiveTitle();
        }
    }
    scheduleProcessing(true);
}

void AbstractDownloadsAutoStartManager::onInfosChanged(const QList<int>& indices)
{
    if (!m_enabled || indices.isEmpty())
        return;
    // Takes the last index for the greatest, so the list must be in ascending order. Record
    // changes come often while downloads run, hence the pass that may wait for the interval.
    raiseBound(indices.last());
    scheduleProcessing(false);
}

void AbstractDownloadsAutoStartManager::onInfosRemoved(const QList<int>& indices)
{
    if (!m_enabled)
        return;
    // Counts the removed places up to the bound, as each moves the bound's entry down by one; the
    // list must ascend for the early end. With a bound of 10 and 2, 5 and 14 removed, two count
    // and the bound becomes 8.
    int below = 0;
    for (int index : indices) {
        if (index > m_bound)
            break;
        ++below;
    }
    setBound(m_bound - below);
    scheduleProcessing(true);
}

void AbstractDownloadsAutoStartManager::onFlagsChanged(QList<qint64> ids, QList<quint64> prevFlags,
                                                       QList<quint64> currentFlags)
{
    Q_UNUSED(prevFlags);
    Q_UNUSED(currentFlags);
    if (!m_sortedInfos || ids.isEmpty())
        return;
    // One scan of the view for the whole batch.
    const QList<int> positions = m_sortedInfos->findItems(ids).first;
    if (positions.isEmpty())
        return;
    // The greatest place is enough, since a pass visits everything from the bound down. The
    // positions need not come in order, hence the search.
    raiseBound(*std::max_element(positions.cbegin(), positions.cend()));
    scheduleProcessing(true);
}

void AbstractDownloadsAutoStartManager::onFlags2Changed(QList<qint64> ids, QList<quint64> prevFlags,
                                                        QList<quint64> currentFlags)
{
    // A pass reads two run-time bits, the allowance's (fillCandidate); the
    // files operations' bit, set and cleared twice in each small file's run,
    // asked for a pass of its own each time. The bound still takes in every
    // change, so the pass that comes next for another reason visits them.
    bool passRead = false;
    // The exclusive or leaves the bits that differ. A change from 0x4000 to 0x4200 leaves 0x200,
    // which a pass reads, so one is asked for; a change outside PassRunTimeFlags leaves nothing
    // after the mask. Lists of unequal length are compared up to the shortest.
    for (qsizetype i = 0; i < ids.size() && i < prevFlags.size() && i < currentFlags.size(); ++i)
        passRead = passRead || ((prevFlags[i] ^ currentFlags[i]) & PassRunTimeFlags);
    if (passRead) {
        onFlagsChanged(std::move(ids), std::move(prevFlags), std::move(currentFlags));
        return;
    }
    if (!m_sortedInfos || ids.isEmpty())
        return;
    const QList<int> positions = m_sortedInfos->findItems(ids).first;
    if (!positions.isEmpty())
        raiseBound(*std::max_element(positions.cbegin(), positions.cend()));
}

void AbstractDownloadsAutoStartManager::onDownloadLockChanged(qint64 id, bool isLocked)
{
    // Only the release asks for a pass, as that is when the download may become able to start.
    if (!isLocked)
        raiseBoundTo(id);
}

void AbstractDownloadsAutoStartManager::onDownloadForbiddenToStart(qint64 id, bool isForbidden)
{
    // fillCandidate asks for this state at each pass, so a new ban needs no action. A lifted one
    // does: a download refused with ForbiddenToStart does not hold the bound, which may have
    // dropped below it.
    if (!isForbidden)
        raiseBoundTo(id);
}

void AbstractDownloadsAutoStartManager::onDownloadRunning(qint64 id, bool running)
{
    if (running && m_downloadsManager && m_downloadsManager->pack()) {
        const auto d = m_downloadsManager->pack()->download(id);
        // Notes when the module last queried, for runs this manager did not start as well;
        // considerCandidate measures the module's pause between queries from this time.
        if (d && d->isQueryingInfo())
            m_lastQueryTimes.insert(d->info().moduleUid, m_wallClock());
    }
    // The ended run may have freed a connection, so waiting queries get their turn from the event
    // loop, after the other receivers of this signal.
    if (!running)
        scheduleQueryGrant();
    const qsizetype now = m_downloadsManager && m_downloadsManager->pack()
        ? m_downloadsManager->pack()->runningDownloadsIds().size()
        : 0;
    // Updated on starts and ends alike, so downloads started after the pass count towards the peak
    // too.
    m_peakRunningSincePass = std::max(m_peakRunningSincePass, now);
    // Small files end well within a rest after a pass over a long queue: their slots stood
    // idle for the rest of it. Each pass that skips it follows half the slots' worth of
    // ends, so such passes stay fewer than the downloads that ran.
    if (!running && !m_restWaived && slotsFreedSincePass(now)) {
        m_restWaived = true;
        // A rest already under way must be called off here, or scheduleProcessing below would see
        // it pending and return.
        if (m_restPassPending) {
            m_restPassPending = false;
            m_restTimer->stop();
        }
    }
    scheduleProcessing(true);
}

bool AbstractDownloadsAutoStartManager::slotsFreedSincePass(qsizetype running) const
{
    // With at most 8 downloads and a peak of 8, 4 still running means 4 freed, which reaches half
    // and gives true; 5 running means 3 freed and gives false. A limit of 1 needs one end. Without
    // a limit there is no half to measure, so all the downloads must have ended.
    const qsizetype freed = m_peakRunningSincePass - running;
    if (m_settings.maxDownloads <= 0)
        return m_peakRunningSincePass > 0 && running == 0;
    return freed > 0 && freed >= std::max(1, m_settings.maxDownloads / 2);
}

void AbstractDownloadsAutoStartManager::onForbiddenStoragesChanged()
{
    // Downloads on a forbidden storage do not hold the bound, and a change may have opened any
    // storage, so the whole view is looked at again.
    resetBound();
    scheduleProcessing(true);
}

// The pass: snapshot and decision

AbstractDownloadsAutoStartPass::AbstractDownloadsAutoStartPass(AbstractDownloadsAutoStartManager& manager) : m(manager)
{
}

// Two cache lines; a field added must also be written in fillCandidate, which
// writes over candidates of an earlier pass.
static_assert(sizeof(AbstractDownloadsAutoStartPass::AutoStartCandidate) == 128);

// Made for the log, with the servers sorted because the map has no fixed order. Three connections
// to a:80 and one to b:443 give "{4=>a:80(3), b:443}"; the sum is left out when it is 1 or 0, and
// a count when it is 1.
QString AbstractDownloadsAutoStartPass::connectionsText(const QtConnectionsMap& map)
{
    QList<QtHostAndPort> keys = map.keys();
    std::sort(keys.begin(), keys.end(), [](const QtHostAndPort& a, const QtHostAndPort& b) {
        return a.host != b.host ? a.host < b.host : a.port < b.port;
    });
    QString text = QStringLiteral("{");
    const int sum = sumOfConnections(map);
    if (sum > 1)
        text += QString::number(sum) + QLatin1String("=>");
    for (int i = 0; i < keys.size(); ++i) {
        if (i)
            text += QLatin1String(", ");
        text += keys[i].host + QLatin1Char(':') + QString::number(keys[i].port);
        const int count = map.value(keys[i]).count;
        if (count != 1)
            text += QLatin1Char('(') + QString::number(count) + QLatin1Char(')');
    }
    return text + QLatin1Char('}');
}

// Turns the settings into counters of what is free and the view into candidates, from the bound
// down to the places left for the decision. It is const but writes the kept states, the spare list
// and the tail, so two snapshots must not be built at once.
AbstractDownloadsAutoStartPass::AutoStartSnapshot AbstractDownloadsAutoStartPass::buildSnapshot() const
{
    const AbstractDownloadsAutoStartManager::Settings& settings = m.m_settings;
    AutoStartSnapshot s;
    m_lastWalked = 0;
    // In whole seconds, as fillCandidate compares it with the time a download's speed history
    // began.
    s.now = m.m_wallClock() / 1000;
    if (m.m_totalSpeedTracker) {
        const auto& samples = m.m_totalSpeedTracker->downloadSpeedSamples();
        s.capacity = samples.isEmpty() ? 0 : samples.maxOfLast(0);
    }
    // A configured speed limit below the measured capacity takes its place: 500000 measured with a
    // limit of 200000 gives 200000. Without samples the capacity stays 0, and no extra downloads
    // for slowness are allowed.
    if (s.capacity > 0 && settings.maxDownloadSpeed != 0 && settings.maxDownloadSpeed < s.capacity)
        s.capacity = settings.maxDownloadSpeed;
    // Turns 0, no limit, into INT_MAX, so the later comparisons need no special case. A total of 0
    // with 4 per server thus gives 4 connections for a new download.
    const auto orMax = [](int v) { return v == 0 ? INT_MAX : v; };
    s.maxConnectionsPerServer = orMax(settings.maxConnectionsPerServer);
    s.newDownloadConnections = std::min(orMax(settings.maxConnections), orMax(settings.maxConnectionsPerServer));
    s.freeConnections = orMax(settings.maxConnections);
    s.queryServers = m.uncountedQueryConnections();
    s.queryConnections = sumOfConnections(s.queryServers);
    s.freeSlots = orMax(settings.maxDownloads);
    // Hidden downloads have slots of their own, twice as many as the visible ones: 5 gives 10.
    // Very large limits become INT_MAX, since doubling 1073741824 would overflow an int.
    s.freeHiddenSlots = (settings.maxDownloads == 0 || settings.maxDownloads >= 1073741823)
        ? INT_MAX
        : 2 * settings.maxDownloads;
    s.freeQueries = settings.maxAdditionalQueryInfoDownloads;
    s.freeSmall = settings.maxAdditionalSmallDownloads;
    s.freeTooSlow = s.capacity > 102400 ? settings.maxAdditionalDownloadsIfTotalSpeedIsTooSlow : 0;

    if (!m.m_sortedInfos)
        return s;
    // The view is locked first, then the run-time records, then the kept states further down.
    // pullCandidate takes the three in the same order; a different order in one of them could make
    // two threads wait for each other.
    const auto lock = m.m_sortedInfos->readLock();
    const auto runTimeLock = m.m_runTimeInfos ? m.m_runTimeInfos->readLock() : QtReadLock();
    const int bound = std::min(m.m_bound, m.m_sortedInfos->count() - 1);
    // Records are read only for downloads whose state is not kept, and for
    // the few things a state does not hold.
    const bool keepStates = m.m_infosKeeper && m.m_runTimeInfos;
    // Looked up per candidate: the pack keeps thousands of added downloads
    // live, and copying them all each pass cost more than the pass. No
    // reference is taken: nothing runs between the lookup and the candidate
    // that could drop the download, and a reference per queued download was
    // a good part of the pass.
    AbstractDownloadsPack* const pack = m.m_downloadsManager ? m.m_downloadsManager->pack().data() : nullptr;
    const auto liveOf = [pack](qint64 id) -> const AbstractDownload* { return pack ? pack->downloadPointer(id) : nullptr; };
    // Opens the answers about forbidden storages for this snapshot, so each storage is asked for
    // once; they are dropped after the walk, since the next pass must ask again.
    m_forbiddenOfSnapshot.emplace();
    m_lastStorageKnown = false;
    // A waiting child after the first of its parent goes to the end, so that
    // each parent starts one child at a time.
    QSet<qint64> parentsWithWaitingChild;
    QList<AutoStartCandidate>& tail = m_tail;
    tail.clear();
    AutoStartSnapshot::FirstWalk& firstWalk = s.firstWalk.emplace();
    // Places in the tail of the running downloads kept, for after the loop.
    QList<int> runningKeptInTail;
    KeptStates& kept = *m_kept;
    const QMutexLocker statesLock(&kept.mutex);
    // Places are trusted only where the view changes in this thread: its
    // signals then come before any pass can meet the change.
    const bool trustPlaces = keepStates && m.m_sortedInfos->thread() == QThread::currentThread();
    // There is one state per place of the view. Reserving, advising and resizing go in this order
    // because the resize is what first touches the new memory.
    if (keepStates && kept.states.size() < size_t(m.m_sortedInfos->count())) {
        kept.states.reserve(size_t(m.m_sortedInfos->count()));
        asmAdviseLargePages(kept.states.data(), kept.states.capacity() * sizeof(RecordState));
        kept.states.resize(size_t(m.m_sortedInfos->count()));
    }
    // The quiet places below the last passes' walks are left to the
    // decision, which stops once the rest cannot change it: without that,
    // every pass of a long queue walked it whole to start a few at its head.
    int pullBelow = 0;
    if (trustPlaces) {
        // A download may run with no change of its records.
        if (pack && (kept.quietBelow > 0 || kept.finishedLow < kept.finishedHigh)) {
            for (const qint64 id : pack->runningDownloadsIds()) {
                // A running download is not quiet, so the quiet places end below it: quietBelow
                // drops to its place. An id without a known place gives -1, which neither test
                // takes for a place.
                const int place = kept.places.value(id, -1);
                if (place >= 0 && place < kept.quietBelow)
                    kept.quietBelow = place;
                kept.dropFinishedRunAt(place);
            }
        }
        // The number of places at the low end that the walk skips. With a bound of 999 and quiet
        // places below 900, the walk visits 999 to 900 and the decision pulls 899 and lower as far
        // as it needs them.
        if (m_stopsEarly)
            pullBelow = std::min(kept.quietBelow, bound + 1);
    }
    s.pullBelow = pullBelow;
    // The last pass's candidates are written over in place: destroying and
    // making them anew walks the whole list once more. As many as this walk
    // visits, not the whole bound: the walk stops at the quiet places, and
    // sizing for all of them made and destroyed thousands each pass.
    s.candidates.swap(m_spareCandidates);
    // The finished run it steps over is not made into candidates either.
    const bool stepsOver = trustPlaces && m_stopsEarly;
    const int steppable = stepsOver && kept.finishedLow >= pullBelow && kept.finishedLow < kept.finishedHigh
        ? std::max(0, std::min(kept.finishedHigh, bound + 1) - kept.finishedLow)
        : 0;
    // With a bound of 999, 900 places left and a finished run from 920 up to but without 960, 40
    // entries are stepped over and 60 candidates are enough.
    const qsizetype walkSize = std::max(0, bound + 1 - pullBelow - steppable);
    if (s.candidates.size() < walkSize) {
        if (s.candidates.capacity() < walkSize) {
            s.candidates.reserve(walkSize);
            asmAdviseLargePages(s.candidates.constData(),
                                std::size_t(s.candidates.capacity()) * sizeof(AutoStartCandidate));
        }
        m_candidatesMade += quint64(walkSize - s.candidates.size());
        s.candidates.resize(walkSize);
    }
    AutoStartCandidate* const out = s.candidates.data();
    qsizetype count = 0;
    // What the places left hold between them, so restChangesNothing can judge them without reading
    // them one by one.
    s.pullMinBytes = kept.quietMinBytes;
    s.pullHidden = kept.quietHidden;
    s.pullVisible = kept.quietVisible;
    s.pullChildren = kept.quietChildren;
    // The quiet run reaching down to the places left: the top of it, and its
    // least positive size left.
    int quietTop = -1;
    qint64 quietMinBytes = INT64_MAX;
    bool quietHidden = false;
    bool quietVisible = false;
    bool quietChildren = false;
    bool quietLone = false;
    QSet<qint64> quietParents;
    // What the places left hold, as the last passes left them.
    s.pullLone = kept.quietLone;
    s.pullParents = kept.quietParents;
    // Follows the run of quiet entries that ends at the place last visited; an entry that is not
    // quiet breaks it. If 7 is the last such entry in a walk from 9 to 0, the run starts at 6 and
    // the next pass leaves the places below 7.
    const auto noteQuiet = [&](int index, const RecordState& state, const AutoStartCandidate& c) {
        if (!isQuiet(state, c)) {
            quietTop = -1;
            return;
        }
        if (quietTop < 0) {
            quietTop = index;
            quietMinBytes = INT64_MAX;
            quietHidden = quietVisible = quietChildren = quietLone = false;
            quietParents.clear();
        }
        (c.hidden ? quietHidden : quietVisible) = true;
        quietChildren = quietChildren || c.parentId != -1;
        // The parents of the quiet children are remembered up to a fixed number. An entry without
        // a parent, or one more parent than fits, sets the lone mark, which tells
        // everyPulledChildLast that the set does not cover everything.
        if (c.parentId == -1 || (!quietParents.contains(c.parentId) && quietParents.size() >= KeptStates::QuietParentsKept))
            quietLone = true;
        else if (!quietLone)
            quietParents.insert(c.parentId);
        if (c.bytesLeft > 0)
            quietMinBytes = std::min(quietMinBytes, c.bytesLeft);
    };
    // The view's entries, the states and the candidates are asked for some
    // steps ahead, so that their loads overlap.
    constexpr int ahead = 8;
    // The longest run of finished quiet entries this walk met, for the next.
    int finishedTop = -1;
    int bestLow = 0;
    int bestHigh = 0;
    int steppedOver = 0;
    // Closes the current finished run above `low` and keeps it if it is the longest so far. A run
    // whose top is 50, closed with a low of 30, has 21 entries and is kept as 30 up to but without
    // 51.
    const auto endFinishedRun = [&](int low) {
        if (finishedTop >= 0 && finishedTop + 1 - low > bestHigh - bestLow) {
            bestLow = low;
            bestHigh = finishedTop + 1;
        }
        finishedTop = -1;
    };
    for (int index = bound; index >= pullBelow; --index) {
        if (stepsOver && index < kept.finishedHigh && index >= kept.finishedLow && kept.finishedLow >= pullBelow) {
            // The run joins the finished ones met just above it.
            if (finishedTop < 0)
                finishedTop = index;
            // Counts the entries skipped, for the number of places walked. The index is then put
            // on the lowest of the run, and the loop's own step goes on below it.
            steppedOver += index + 1 - kept.finishedLow;
            index = kept.finishedLow;
            // The entries stepped over were not noted as quiet, so a quiet run must not reach
            // across them: its least size and parents would lack theirs.
            quietTop = -1;
            continue;
        }
        if (keepStates && index >= 2 * ahead)
            __builtin_prefetch(&kept.states[size_t(index - 2 * ahead)]);
        if (index >= ahead) {
            const RecordState* next = keepStates ? &kept.states[size_t(index - ahead)] : nullptr;
            if (!trustPlaces || !next->record || next->viewChanges != kept.viewChanges)
                __builtin_prefetch(&m.m_sortedInfos->item(index - ahead));
        }
        // Both lines of the candidate are compared before anything is written.
        if (count + ahead < s.candidates.size()) {
            __builtin_prefetch(&out[count + ahead]);
            __builtin_prefetch(reinterpret_cast<const char*>(&out[count + ahead]) + 64);
        }
        AutoStartCandidate& c = out[count];
        if (keepStates) {
            RecordState* const state = keptStateAt(index, trustPlaces, runTimeLock);
            if (!state) {
                // A place without a record breaks both runs, so the coming passes visit it again
                // instead of leaving it.
                quietTop = -1;
                if (stepsOver)
                    endFinishedRun(index + 1);
                continue;
            }
            fillCandidate(c, index, state->id, *state->record, *state, s, liveOf(state->id));
            noteQuiet(index, *state, c);
            if (stepsOver) {
                if (c.isFinished && isQuiet(*state, c)) {
                    if (finishedTop < 0)
                        finishedTop = index;
                } else {
                    endFinishedRun(index + 1);
                }
            }
        } else {
            const auto& item = m.m_sortedInfos->item(index);
            const AbstractDownloadPersistentInfo* record = item.info.info();
            if (!record)
                continue;
            // Without both keepers nothing tells of changes, so no state can be kept and every
            // record is read at each pass.
            ++m_recordReads;
            fillCandidate(c, index, item.id, *record, recordState(item.id, *record, &runTimeLock), s, liveOf(item.id));
        }
        if (placeCandidate(c, count, parentsWithWaitingChild, firstWalk, runningKeptInTail))
            ++count;
    }
    m_lastWalked = bound + 1 - pullBelow - steppedOver;
    if (stepsOver) {
        endFinishedRun(pullBelow);
        // A short run is not worth remembering. A walk that found none long enough forgets the old
        // one, but a walk that visited nothing leaves it as it was.
        if (bestHigh - bestLow >= KeptStates::FinishedRunLeast) {
            kept.finishedLow = bestLow;
            kept.finishedHigh = bestHigh;
        } else if (bound + 1 > pullBelow) {
            kept.finishedLow = kept.finishedHigh = 0;
        }
    }
    if (trustPlaces && bound + 1 > pullBelow) {
        // Walked down to the places left: the quiet run at the bottom of the
        // walk joins them, or starts anew where there were none.
        const bool joins = quietTop >= 0;
        // With nothing left below, the walk has seen every place down to 0, so its own findings
        // replace the old summary whole.
        if (pullBelow == 0) {
            kept.quietMinBytes = joins ? quietMinBytes : INT64_MAX;
            kept.quietHidden = joins && quietHidden;
            kept.quietVisible = joins && quietVisible;
            kept.quietChildren = joins && quietChildren;
            kept.quietLone = joins && quietLone;
            kept.quietParents = joins ? quietParents : QSet<qint64>();
        } else if (joins) {
            // Otherwise the places left keep their summary and the walk's findings are merged in:
            // a least size of 700 below and 300 in the walk make 300, and a kind present in either
            // is present in both together.
            kept.quietMinBytes = std::min(kept.quietMinBytes, quietMinBytes);
            kept.quietHidden = kept.quietHidden || quietHidden;
            kept.quietVisible = kept.quietVisible || quietVisible;
            kept.quietChildren = kept.quietChildren || quietChildren;
            kept.quietParents.unite(quietParents);
            kept.quietLone = kept.quietLone || quietLone || kept.quietParents.size() > KeptStates::QuietParentsKept;
        }
        // Without a quiet run at the bottom of the walk the border stays where it was; the entries
        // just above it have to be visited again.
        kept.quietBelow = joins ? quietTop + 1 : pullBelow;
    }
    s.mainCount = count;
    s.parentsWithWaitingChild = std::move(parentsWithWaitingChild);
    // Set when each child left would go behind the first waiting child of its parent anyway: the
    // places left can then be taken after the tail in plain order.
    s.pullAfterTail = pullBelow > 0 && everyPulledChildLast(s);
    m_forbiddenOfSnapshot.reset();
    // A place in the tail becomes a place in the whole list only now that the number of main
    // candidates is known: with 40 of them, place 2 of the tail is 42.
    for (int place : std::as_const(runningKeptInTail))
        firstWalk.runningKept.append(int(count) + place);
    // The waiting children go behind the main candidates. There is room, as each visited place
    // gave at most one candidate, either to the main part or to the tail.
    for (auto& c : tail)
        out[count++] = std::move(c);
    tail.clear();
    s.candidates.resize(count);
    return s;
}

// Gives the state for the entry at `index`, reading the record only when no kept state fits, or
// null when the entry has no record. The pointer leads into the kept states, so it holds only
// while their mutex is held and the list is not resized.
AbstractDownloadsAutoStartPass::RecordState* AbstractDownloadsAutoStartPass::keptStateAt(
    int index, bool trustPlaces, const QtReadLock& runTimeLock) const
{
    KeptStates& kept = *m_kept;
    RecordState& state = kept.states[size_t(index)];
    // The view is unchanged at this place since the state was found there:
    // the view's entry, scattered and mostly unused, is not read.
    if (trustPlaces && state.record && state.viewChanges == kept.viewChanges)
        return &state;
    const auto& item = m.m_sortedInfos->item(index);
    const AbstractDownloadPersistentInfo* record = item.info.info();
    if (!record)
        return nullptr;
    // The same id and the same record address count as unchanged. That holds because forget()
    // clears the address on each change told by the keepers, even if the record stays where it is.
    if (state.id != item.id || state.record != record) {
        // Moved, changed or new: the state it had elsewhere goes, and comes
        // along when its record is the same. An add below the queue moves
        // every place, and reading every record anew then made each pass of a
        // batch of adds cost the whole queue's records.
        auto place = kept.places.find(item.id);
        bool moved = false;
        if (place == kept.places.end()) {
            place = kept.places.insert(item.id, index);
        } else if (place.value() != index && size_t(place.value()) < kept.states.size()
                   && kept.states[size_t(place.value())].id == item.id) {
            RecordState& old = kept.states[size_t(place.value())];
            if (old.record == record) {
                state = old;
                moved = true;
            }
            // The old place is emptied whether or not its state could be taken along, so a
            // download has a valid state at one place only.
            old.record = nullptr;
        }
        place.value() = index;
        if (!moved) {
            state = recordState(item.id, *record, &runTimeLock);
            ++m_recordReads;
        }
    }
    state.viewChanges = kept.viewChanges;
    return &state;
}

// Makes one candidate from a place the walk left out, at the decision's request. The locks are
// taken again for each, since the decision runs without them. The places are trusted here because
// buildSnapshot leaves places out only when they are.
bool AbstractDownloadsAutoStartPass::pullCandidate(int index, const AutoStartSnapshot& snapshot, AutoStartCandidate& c)
{
    const auto lock = m.m_sortedInfos->readLock();
    const auto runTimeLock = m.m_runTimeInfos->readLock();
    KeptStates& kept = *m_kept;
    const QMutexLocker statesLock(&kept.mutex);
    // The view may have shrunk since the snapshot; such a place is passed over.
    if (index >= m.m_sortedInfos->count() || size_t(index) >= kept.states.size())
        return false;
    const RecordState* const state = keptStateAt(index, true, runTimeLock);
    if (!state)
        return false;
    AbstractDownloadsPack* const pack = m.m_downloadsManager ? m.m_downloadsManager->pack().data() : nullptr;
    fillCandidate(c, index, state->id, *state->record, *state, snapshot, pack ? pack->downloadPointer(state->id) : nullptr);
    ++m_lastWalked;
    // Changed since the snapshot with no word of it, as a run may be.
    if (!isQuiet(*state, c))
        kept.quietBelow = std::min(kept.quietBelow, index);
    return true;
}

// True when no child left could still be the first waiting one of its parent. If the children left
// belong to parents 3 and 8, and both already have a waiting child in the walk, all of them go
// last.
bool AbstractDownloadsAutoStartPass::everyPulledChildLast(const AutoStartSnapshot& snapshot)
{
    return !snapshot.pullLone
        && std::all_of(snapshot.pullParents.cbegin(), snapshot.pullParents.cend(),
                       [&](qint64 parent) { return snapshot.parentsWithWaitingChild.contains(parent); });
}

// Tells whether an entry can be left out of the walk. A running one takes slots, one not final may
// need a query, one without an allowance check stops further starts, one with post-finished tasks
// depends on settings and ratio, and a parent decides about its children, so each of these has to
// be visited.
bool AbstractDownloadsAutoStartPass::isQuiet(const RecordState& state, const AutoStartCandidate& c)
{
    constexpr quint32 kPostFinished = 0x40;
    // A hidden child waits on its parent's activity, which the walk notes as
    // it meets the parent: only shown children are left to the decision.
    return !c.isRunning && c.isFinalDownload && c.allowanceChecked && !(state.flags & kPostFinished)
        && (c.parentId == -1 || !c.hidden) && !c.hasChildren;
}

bool AbstractDownloadsAutoStartPass::restChangesNothing(const AutoStartSnapshot& snapshot,
                                                        const AutoStartPassState& state, int place) const
{
    // A quiet entry is final and not running, so it neither stops, nor is
    // queried, nor pauses a module; it starts only within a free slot or as a
    // small or extra download, and raises the bound only above `highest`.
    if (state.highest < place)
        return false;
    if (!state.stop) {
        // A hidden download without a parent takes a hidden slot.
        if ((snapshot.pullVisible && snapshot.freeSlots > 0) || (snapshot.pullHidden && snapshot.freeHiddenSlots > 0))
            return false;
        // A download counts as small only below a thirtieth of the threshold. With a threshold of
        // 3000 and 100 or more bytes in the smallest entry left, none of them can qualify.
        bool noSmall = snapshot.freeSmall <= 0 || state.smallThreshold <= 0
            || snapshot.pullMinBytes >= state.smallThreshold / 30;
        bool noTooSlow =
            snapshot.freeTooSlow <= 0 || state.speedSum <= 0 || snapshot.capacity / state.speedSum <= 3;
        if (snapshot.pullChildren && !snapshot.pullAfterTail) {
            // Children left come after the tail, whose downloads may yet set
            // the first threshold or speed: only what they cannot undo holds.
            noSmall = snapshot.freeSmall <= 0
                || (state.smallThreshold > 0 && snapshot.pullMinBytes >= state.smallThreshold / 30);
            // A sum of -1 never recovers within the pass, and a threshold once set only falls, so
            // these refusals outlast the tail. A sum of 0 or an unset threshold may still change
            // and does not count as one.
            noTooSlow = snapshot.freeTooSlow <= 0 || state.speedSum < 0
                || (state.speedSum > 0 && snapshot.capacity / state.speedSum <= 3);
        }
        if (!noSmall || !noTooSlow)
            return false;
    }
    const QMutexLocker lock(&m_kept->mutex);
    // Another thread's change since the snapshot lowered the quiet places.
    return place < m_kept->quietBelow;
}

// Decides whether the candidate stays in the main part, where true lets the caller move on to the
// next slot, or goes to the tail, where false lets the caller write the next candidate over the
// same slot. It also lists the parents and the running downloads decide() needs first, which saves
// it a walk over all.
bool AbstractDownloadsAutoStartPass::placeCandidate(AutoStartCandidate& c, qsizetype count,
                                                    QSet<qint64>& parentsWithWaitingChild,
                                                    AutoStartSnapshot::FirstWalk& firstWalk,
                                                    QList<int>& runningKeptInTail) const
{
    if (c.hasChildren)
        firstWalk.parents.append({c.id, c.isFinished});
    const bool runningKept = c.isRunning && !c.autoStopAllowed;
    if (c.parentId != -1 && !c.isFinished && c.reason == CanRun) {
        if (parentsWithWaitingChild.contains(c.parentId)) {
            // Noted before the append, when the size of the tail is exactly the place the
            // candidate will get.
            if (runningKept)
                runningKeptInTail.append(int(m_tail.size()));
            m_tail.append(std::move(c));
            return false;
        }
        parentsWithWaitingChild.insert(c.parentId);
    }
    if (runningKept)
        firstWalk.runningKept.append(int(count));
    return true;
}

void AbstractDownloadsAutoStartPass::recycle(AutoStartSnapshot&& snapshot)
{
    m_spareCandidates.swap(snapshot.candidates);
}

void AbstractDownloadsAutoStartPass::KeptStates::dropFinishedRunAt(int place)
{
    // The run is dropped whole when one of its places changes, since one entry no longer finished
    // makes stepping over the run wrong. The lower end belongs to the run, the upper one does not.
    if (place >= finishedLow && place < finishedHigh)
        finishedLow = finishedHigh = 0;
}

// Drops what is kept for the changed records, in whichever thread changed them. The place stays
// known, and the next pass that meets the download reads its record anew.
void AbstractDownloadsAutoStartPass::KeptStates::forget(const QList<qint64>& ids)
{
    const QMutexLocker lock(&mutex);
    if (places.isEmpty())
        return;
    for (qint64 id : ids) {
        const auto place = places.constFind(id);
        if (place == places.cend())
            continue;
        // The ids are compared because another download's state may stand at that place by now,
        // and it must stay.
        if (size_t(place.value()) < states.size() && states[size_t(place.value())].id == id)
            states[size_t(place.value())].record = nullptr;
        // Also where another state took its place since: it may still be there.
        quietBelow = std::min(quietBelow, place.value());
        dropFinishedRunAt(place.value());
    }
}

void AbstractDownloadsAutoStartPass::KeptStates::forgetPlaces(const QList<int>& changed)
{
    const QMutexLocker lock(&mutex);
    for (int place : changed) {
        // No current count is 0, as viewChanged() steps over it, so this makes keptStateAt look at
        // the view's entry again. The state itself survives if the entry still has the same id and
        // record.
        if (place >= 0 && size_t(place) < states.size())
            states[size_t(place)].viewChanges = 0;
        quietBelow = std::min(quietBelow, std::max(place, 0));
        dropFinishedRunAt(place);
    }
}

void AbstractDownloadsAutoStartPass::KeptStates::viewChanged()
{
    // Any entry may now stand elsewhere, so all places lose their trust at once through the new
    // count. The states stay, and keptStateAt carries them over to the new places by id.
    const QMutexLocker lock(&mutex);
    if (++viewChanges == 0)
        viewChanges = 1;
    quietBelow = 0;
    finishedLow = finishedHigh = 0;
}

void AbstractDownloadsAutoStartPass::KeptStates::forgetAll()
{
    // After a reset the kept record addresses may lead to records that are gone, so states and
    // places go together.
    const QMutexLocker lock(&mutex);
    states.clear();
    places.clear();
    quietBelow = 0;
    finishedLow = finishedHigh = 0;
}

// Takes from a record what the passes need, so that later passes can do without it. Anything added
// here must depend only on the record and its run-time record: a value that changes without their
// signals would go stale.
AbstractDownloadsAutoStartPass::RecordState AbstractDownloadsAutoStartPass::recordState(
    qint64 id, const AbstractDownloadPersistentInfo& info, const QtReadLock* runTimeLock) const
{
    RecordState state;
    state.id = id;
    state.record = &info;
    state.parentId = info.parentDownloadId;
    // Cut to 32 bits to keep the state small; the assertion in fillCandidate makes sure each bit
    // it tests fits.
    state.flags = quint32(info.flags);
    state.hidden = info.createdBy != 1;
    state.hasChildren = !info.rarelySet->childrenDownloadsIds.isEmpty();
    // The module is kept as a place in a list that only grows here, so a kept state's place stays
    // valid. The linear search is short while few modules are in use.
    state.module = int(m_moduleUids.indexOf(info.moduleUid));
    if (state.module < 0) {
        state.module = int(m_moduleUids.size());
        m_moduleUids.append(info.moduleUid);
    }
    const qint64 total = info.totalSize(true, true, true);
    // -1 stands for an unknown size: 1000 in total with 300 loaded leaves 700, while an unknown
    // total leaves -1, which never counts as small.
    state.bytesLeft = total == -1 ? -1 : total - info.bytesDownloaded(true);
    state.server = serverPlace(id, info.source.url);
    // Read in place: a copy of the whole run-time record per queued download
    // costs more than the rest of its candidate.
    if (m.m_runTimeInfos) {
        const auto readRunTime = [&](const QtReadLock& held) {
            if (const AbstractDownloadRunTimeInfo* runTime = m.m_runTimeInfos->findNoLock(id, held)) {
                state.runTimeFlags = quint32(runTime->flags);
                state.storageId = runTime->storageId;
            }
        };
        // Uses the lock the caller holds, and takes one just for this read when there is none.
        if (runTimeLock && *runTimeLock)
            readRunTime(*runTimeLock);
        else
            readRunTime(m.m_runTimeInfos->readLock());
    }
    return state;
}

// Gives the place of the URL's server in a shared table, and remembers it per download so the URL
// is taken apart only once. The stored URL is compared as well, because a download may get a new
// source under the same id.
int AbstractDownloadsAutoStartPass::serverPlace(qint64 id, const QtCompactUrl& url) const
{
    auto known = m_serverOfDownload.find(id);
    if (known != m_serverOfDownload.end() && known->first == url)
        return known->second;
    const QtHostAndPort server = serverFromUrl(url);
    auto place = m_serverPlaces.constFind(server);
    // Servers are only ever appended to the table here, so the places kept in states remain good
    // even after the map per download has been cleared.
    if (place == m_serverPlaces.cend()) {
        place = m_serverPlaces.insert(server, int(m_serverTable.size()));
        m_serverTable.append(server);
    }
    if (known != m_serverOfDownload.end()) {
        *known = {url, place.value()};
    } else {
        // Removed downloads leave theirs behind: dropped all at once past a bound.
        if (m_serverOfDownload.size() >= ServersOfDownloadsBound)
            m_serverOfDownload.clear();
        m_serverOfDownload.insert(id, {url, place.value()});
    }
    return place.value();
}

AbstractDownloadsAutoStartPass::AutoStartCandidate AbstractDownloadsAutoStartPass::makeCandidate(
    int index, qint64 id, const AbstractDownloadPersistentInfo& info, const AutoStartSnapshot& snapshot,
    const QtReadLock* runTimeLock) const
{
    const auto pack = m.m_downloadsManager ? m.m_downloadsManager->pack() : nullptr;
    AutoStartCandidate c;
    // Held by a shared pointer for as long as fillCandidate uses the plain one.
    const QSharedPointer<AbstractDownload> live = pack ? pack->download(id) : nullptr;
    fillCandidate(c, index, id, info, recordState(id, info, runTimeLock), snapshot, live.data());
    return c;
}

// Works out what the decision needs to know about one download, and its reason. The checks after
// the first choice of a reason replace only CanRun, so the first refusal found is the one that
// stays and is later reported for a stop.
void AbstractDownloadsAutoStartPass::fillCandidate(AutoStartCandidate& c, int index, qint64 id,
                                                   const AbstractDownloadPersistentInfo& info,
                                                   const RecordState& state, const AutoStartSnapshot& snapshot,
                                                   const AbstractDownload* live) const
{
    constexpr quint64 kFinal = 0x1, kFinished = 0x2, kAutoStopAllowed = 0x8, kPostFinished = 0x40,
                      kNoConnections = 0x80, kChildrenAsOne = 0x100, kRatioIgnored = 0x2000000;
    constexpr quint64 kRtAllowed = 0x200, kRtChecked = 0x4000;
    static_assert((kRtAllowed | kRtChecked) == AbstractDownloadsAutoStartManager::PassRunTimeFlags);
    static_assert((kFinal | kFinished | kAutoStopAllowed | kPostFinished | kNoConnections | kChildrenAsOne
                   | kRatioIgnored | kAsmPostFinishedDisabled | kRtAllowed | kRtChecked)
                  <= 0xFFFFFFFFu);

    // `c` holds another download's candidate of an earlier pass, or this
    // one's: each field is written only where it differs, so that a candidate
    // unchanged since the last pass leaves its cache lines clean. Writing the
    // whole list back is a good part of a long queue's pass.
    const auto set = [](auto& field, const auto& value) {
        if (field != value)
            field = value;
    };
    const quint64 flags = state.flags;
    set(c.index, index);
    set(c.id, id);
    set(c.parentId, state.parentId);
    // Most of a queue shares one module: the same text is not assigned again,
    // which would count its references up and down.
    const QString& moduleUid = m_moduleUids[state.module];
    if (c.moduleUid.constData() != moduleUid.constData() || c.moduleUid.size() != moduleUid.size())
        c.moduleUid = moduleUid;
    set(c.hidden, state.hidden);
    set(c.hasChildren, state.hasChildren);
    const bool childrenAsOne = state.hasChildren && (flags & kChildrenAsOne);
    set(c.childrenAsOne, childrenAsOne);
    const bool isFinalDownload = flags & kFinal;
    const bool isFinished = flags & kFinished;
    set(c.isFinalDownload, isFinalDownload);
    set(c.isFinished, isFinished);

    const bool isRunning = live && live->isRunning();
    set(c.isRunning, isRunning);
    const quint64 runTimeFlags = state.runTimeFlags;
    const bool allowedToStart = runTimeFlags & kRtAllowed;
    set(c.allowedToStart, allowedToStart);
    set(c.allowanceChecked, bool(runTimeFlags & kRtChecked));

    const quint64 tasks = live ? live->currentTasks() : 0;
    set(c.autoStopAllowed, (flags & kAutoStopAllowed) && isFinalDownload
                               && (!(tasks & 0x1) || isFinished || info.resumeSupport == 1) && !(tasks & 0x10));

    // The extra small downloads and the connections of a start look at what is left.
    set(c.bytesLeft, state.bytesLeft);

    int reason = CanRun;
    bool usesConnections = false;
    bool usesSlot = false;
    qint64 speed = -1;
    int samples = 0;
    bool goodSpeed = false;
    // The allowance matters for a start only; a download already running is judged by the branches
    // below.
    if (!isRunning && !allowedToStart) {
        reason = NotAllowed;
    } else if (!isFinished) {
        // Only unfinished downloads take slots and, unless flagged otherwise, connections. A
        // finished one with post-finished tasks can run without using up either in this count.
        usesConnections = !(flags & kNoConnections);
        usesSlot = true;
        if (isRunning) {
            AbstractDownloadsSpeedTracker::HistoryPtr history;
            if (m.m_speedTracker)
                history = childrenAsOne ? m.m_speedTracker->parentSpeedSamples(id) : m.m_speedTracker->speedSamples(id);
            if (!history || history->downloadSamples.isEmpty()) {
                ASM_LOG << "warning: speed log is not available for download: " << id;
            } else {
                // The highest of the recent samples. From 30720 the speed is good at once; below
                // that it must exceed 3072 more than 3 seconds after the first data. So 5000 is
                // good at 4 seconds and not yet at 2. A good speed matters in considerCandidate,
                // where it makes a running download give way when no slot is left.
                speed = history->downloadSamples.maxOfLast(60);
                samples = int(history->downloadSamples.size());
                goodSpeed = speed >= 30720
                    || (history->firstDownloadTime != 0 && snapshot.now - history->firstDownloadTime > 3
                        && speed > 3072);
            }
        }
    } else if (flags & kPostFinished) {
        // A maximum of 0 or the ignoring flag lifts the ratio check. Otherwise the tasks end when
        // the maximum is reached: with 2.0 allowed, a ratio of 1.5 can run and 2.0 is over.
        const double maxURatio = m.m_settings.maxURatio;
        if (!m.m_postFinishedTasksAllowed || (flags & kAsmPostFinishedDisabled))
            reason = PostFinishedTasksOver;
        else if (maxURatio == 0 || (flags & kRatioIgnored))
            reason = CanRun;
        else
            reason = maxURatio > info.uploadRatio() ? CanRun : PostFinishedTasksOver;
    } else {
        // A finished download without such tasks has nothing to start for, but one still running
        // is left to end by itself instead of being refused.
        reason = isRunning ? CanRun : Finished;
    }
    set(c.usesConnections, usesConnections);
    set(c.usesSlot, usesSlot);
    set(c.speed, speed);
    set(c.samples, samples);
    set(c.goodSpeed, goodSpeed);

    // Asked for running downloads too, unlike the two checks further down, so a download on a
    // storage that became forbidden can be stopped.
    if (reason == CanRun && isStorageForbidden(state.storageId))
        reason = StorageForbidden;
    // Read with the state: a queue waiting on one full server needs every
    // entry's server at each pass.
    const bool serverRead = usesConnections && isRunning;
    if (usesConnections) {
        const QtHostAndPort& server = m_serverTable[state.server];
        // Equal buffers mean the same shared text, so the comparison never reads the host's
        // characters; a differing buffer costs one assignment.
        if (c.server.port != server.port || c.server.host.constData() != server.host.constData())
            c.server = server;
    } else if (!c.server.host.isNull() || c.server.port != 0) {
        c.server = {};
    }
    set(c.serverPending, false);
    int connectionCount = -1;
    if (serverRead) {
        // Only running downloads that use connections have a map here. For a start,
        // takeIntoAccount adds the number it expects instead.
        c.connections = live->connectionsMap();
        if (m.m_connectionsTracker)
            connectionCount = m.m_connectionsTracker->maxConnectionsCount(id);
    } else if (!c.connections.isEmpty()) {
        c.connections = {};
    }
    set(c.connectionCount, connectionCount);
    // Asked late, and only for a download that would otherwise start, which spares the calls for
    // the rest of the queue.
    if (reason == CanRun && !isRunning && m.m_downloadsManager && m.m_downloadsManager->isDownloadForbiddenToStart(id))
        reason = ForbiddenToStart;
    if (reason == CanRun && !isRunning && m.m_localSourcesOnly && !AbstractDownloadLocalSources::areAllLocal(info))
        reason = NotOnline;
    set(c.reason, reason);
}

bool AbstractDownloadsAutoStartPass::isStorageForbidden(int storageId) const
{
    if (!m.m_forbiddenStorages)
        return false;
    // Outside a snapshot, as when the decision pulls a single place, there is no store of answers
    // and the manager of storages is asked directly.
    if (!m_forbiddenOfSnapshot)
        return m.m_forbiddenStorages->isForbidden(storageId);
    // Neighbours in the queue often share a storage, and the last answer then saves even the
    // look-up in the table.
    if (m_lastStorageKnown && storageId == m_lastStorageOfSnapshot)
        return m_lastStorageForbidden;
    auto it = m_forbiddenOfSnapshot->constFind(storageId);
    if (it == m_forbiddenOfSnapshot->cend())
        it = m_forbiddenOfSnapshot->insert(storageId, m.m_forbiddenStorages->isForbidden(storageId));
    m_lastStorageOfSnapshot = storageId;
    m_lastStorageForbidden = it.value();
    m_lastStorageKnown = true;
    return it.value();
}

bool AbstractDownloadsAutoStartPass::isParentFinished(qint64 parentId) const
{
    // A parent in the snapshot was read with it; only others are looked up.
    const auto known = m_parentsFinished.constFind(parentId);
    if (known != m_parentsFinished.cend())
        return known.value();
    if (!m.m_infosKeeper)
        return false;
    const auto lock = m.m_infosKeeper->readLock();
    const auto ref = m.m_infosKeeper->infoRefNoLock(parentId);
    // A parent without a record counts as not finished, so its hidden children stay inactive.
    return !ref.isNull() && ref.info()->isFinished();
}

// Goes through the candidates twice. The first walk charges the running downloads that may not be
// stopped, as their slots and connections are gone in any case; the second shares out what remains
// in order of precedence. Hidden children wait for the verdict on their parent. The snapshot's
// free counts are used up on the way, so a snapshot serves one decision.
AbstractDownloadsAutoStartPass::AutoStartDecision AbstractDownloadsAutoStartPass::decide(AutoStartSnapshot& snapshot)
{
    // Read once, so that all pauses in this pass are measured against the same moment.
    m_nowMs = m.m_wallClock();
    m_logs = QtAppLogStream::isAccepted(4, 0x2);
    m_pauses.clear();
    m_servers.clear();

    AutoStartPassState state;
    const auto visit = [&](const AutoStartCandidate& c, bool secondWalk) {
        if (secondWalk) {
            // With the check outstanding it is unknown whether this download should come first, so
            // nothing after it is started or queried. The bound is kept at least here, so the next
            // pass meets it again.
            if (!c.allowanceChecked && !state.stop) {
                state.stop = true;
                state.highest = std::max(state.highest, c.index);
                if (m_logs) {
                    ASM_LOG << "warning: met a download with no auto start allowed check performet yet (" << c.id
                            << ")";
                }
            }
            // A hidden child may run only beside an active or finished parent. If the parent has
            // not been judged yet, the child is put aside under the parent's id and considered
            // right after the parent.
            if (c.hidden && c.parentId != -1) {
                auto it = state.parentActive.find(c.parentId);
                if (it == state.parentActive.end())
                    it = state.parentActive.insert(c.parentId, isParentFinished(c.parentId));
                if (!it.value()) {
                    auto deferred = state.deferred.find(c.parentId);
                    if (deferred == state.deferred.end()) {
                        deferred = state.deferred.insert(c.parentId, {});
                        state.deferredOrder.append(c.parentId);
                    }
                    deferred->append(c);
                    return;
                }
            }
        }
        considerCandidate(snapshot, state, c);
        if (c.hasChildren) {
            // considerCandidate appends a download it starts at the end of the list, so the last
            // id tells whether this parent was just started.
            const bool started = !state.toStart.isEmpty() && state.toStart.last().id == c.id;
            state.parentActive.insert(c.id, c.isFinished || c.isRunning || (c.reason == CanRun && started));
            const auto deferred = state.deferred.find(c.id);
            if (deferred != state.deferred.end()) {
                const QList<AutoStartCandidate> children = std::move(deferred.value());
                state.deferred.erase(deferred);
                for (const auto& child : children)
                    considerCandidate(snapshot, state, child);
            }
        }
    };
    m_parentsFinished.clear();
    if (snapshot.firstWalk) {
        for (const auto& [id, finished] : std::as_const(snapshot.firstWalk->parents))
            m_parentsFinished.insert(id, finished);
        // The snapshot has listed these places already, which saves a walk over all the
        // candidates. Without those lists the other branch finds the same downloads by testing
        // each one.
        for (int place : std::as_const(snapshot.firstWalk->runningKept))
            visit(snapshot.candidates.at(place), false);
    } else {
        for (const auto& c : std::as_const(snapshot.candidates)) {
            if (c.hasChildren)
                m_parentsFinished.insert(c.id, c.isFinished);
            if (c.isRunning && !c.autoStopAllowed)
                visit(c, false);
        }
    }
    const AutoStartCandidate* const all = snapshot.candidates.constData();
    const qsizetype total = snapshot.candidates.size();
    // The places left to the decision come after the main candidates, before
    // the waiting children put last.
    m_pulledTail.clear();
    // Lives outside the lambda so the pulling can break off and go on later: once pullAfterTail
    // turns true, the rest is resumed after the tail from this place.
    int pullFrom = snapshot.pullBelow - 1;
    const auto pullRest = [&] {
        for (; pullFrom >= 0; --pullFrom) {
            if (restChangesNothing(snapshot, state, pullFrom)) {
                // Makes a later call find nothing left to do.
                pullFrom = -1;
                break;
            }
            if (!pullCandidate(pullFrom, snapshot, m_pulled))
                continue;
            if (snapshot.pullAfterTail) {
                visit(m_pulled, true);
                continue;
            }
            // The walk's rule: one waiting child per parent in place order,
            // the others after every other candidate.
            const bool waitingChild = m_pulled.parentId != -1 && !m_pulled.isFinished && m_pulled.reason == CanRun;
            if (waitingChild && snapshot.parentsWithWaitingChild.contains(m_pulled.parentId)) {
                m_pulledTail.append(m_pulled);
                continue;
            }
            visit(m_pulled, true);
            if (waitingChild) {
                snapshot.parentsWithWaitingChild.insert(m_pulled.parentId);
                // Each parent has its first child now: the rest goes after the tail.
                if (everyPulledChildLast(snapshot)) {
                    snapshot.pullAfterTail = true;
                    // The return skips the loop's own step, so the place just handled is stepped
                    // past here, or it would be visited twice.
                    --pullFrom;
                    return;
                }
            }
        }
    };
    // The order is the main candidates, the places left, the waiting children of the snapshot,
    // those found while pulling, and last the places put off until after the tail.
    for (qsizetype i = 0; i < total; ++i) {
        if (i == snapshot.mainCount && !snapshot.pullAfterTail)
            pullRest();
        if (i + 16 < total)
            __builtin_prefetch(&all[i + 16]);
        const AutoStartCandidate& c = all[i];
        if (!(c.isRunning && !c.autoStopAllowed))
            visit(c, true);
    }
    // Without a tail the loop above ends before its index reaches mainCount, so the places left
    // are pulled here.
    if (total <= snapshot.mainCount && !snapshot.pullAfterTail)
        pullRest();
    for (const auto& c : std::as_const(m_pulledTail))
        visit(c, true);
    m_pulledTail.clear();
    if (snapshot.pullAfterTail)
        pullRest();
    // Children whose parent was not met at all in this pass. Their parent is noted as inactive, so
    // they are not started; running ones are stopped where that is allowed and charged otherwise.
    for (qint64 parentId : std::as_const(state.deferredOrder)) {
        const auto deferred = state.deferred.find(parentId);
        if (deferred == state.deferred.end())
            continue;
        const QList<AutoStartCandidate> children = std::move(deferred.value());
        state.deferred.erase(deferred);
        for (const auto& child : children)
            considerCandidate(snapshot, state, child);
    }

    AutoStartDecision decision;
    decision.toStart.reserve(state.toStart.size());
    for (const auto& c : std::as_const(state.toStart))
        decision.toStart.append(c.id);
    for (const auto& c : std::as_const(state.toQuery))
        decision.toQuery.append(c.id);
    for (const auto& c : std::as_const(state.toStop)) {
        decision.toStopIds.append(c.id);
        decision.toStopReasons.append(c.reason);
    }
    decision.delay = state.delay;
    // Everything above the highest download that could run was refused for a reason of its own,
    // and free slots would not help it. Later passes start below it until a change raises the
    // bound.
    m.setBound(state.highest);
    return decision;
}

// Judges one candidate: its own reason first, then the parent, the module's pause, the slots and
// the two kinds of extra downloads. The outcome is a start, a stop, a query, or just a charge
// against the free counts.
void AbstractDownloadsAutoStartPass::considerCandidate(AutoStartSnapshot& snapshot, AutoStartPassState& state,
                                                       const AutoStartCandidate& c)
{
    // Raised before the limits are looked at, so a download that only waits for a slot stays
    // within the bound and is seen again.
    if (c.reason == CanRun)
        state.highest = std::max(state.highest, c.index);
    int verdict = c.reason;
    bool queryCandidate = false;
    bool small = false;
    bool tooSlow = false;
    bool accepted = false;

    if (verdict == CanRun) {
        if (c.hidden && c.parentId != -1 && !state.parentActive.value(c.parentId, false)) {
            verdict = ParentInactive;
        } else {
            if (!c.isRunning && !c.isFinalDownload && m.m_modulesKeeper) {
                // The module's setting is fetched once per pass. The pause applies only to
                // downloads that do not run and are not final yet.
                auto pause = m_pauses.find(c.moduleUid);
                if (pause == m_pauses.end()) {
                    const auto module = m.m_modulesKeeper->module(c.moduleUid);
                    pause = m_pauses.insert(c.moduleUid,
                                                  module ? module->usageSettings().minIntervalBetweenQueryInfoDownloads
                                                         : 0);
                }
                if (pause.value() > 0) {
                    const auto last = m.m_lastQueryTimes.constFind(c.moduleUid);
                    // With a pause of 5000 ms and the last query 2000 ms ago, 3000 ms remain. The
                    // least remainder in the pass becomes the delay after which performPass has
                    // another pass run.
                    const qint64 remainder =
                        last == m.m_lastQueryTimes.cend() ? 0 : pause.value() - (m_nowMs - last.value());
                    if (remainder > 0) {
                        verdict = ModuleQueryPause;
                        if (state.delay == 0 || remainder < state.delay)
                            state.delay = int(remainder);
                    } else {
                        // Noted at once, so the next candidate of the same module in this pass
                        // finds the pause running.
                        m.m_lastQueryTimes.insert(c.moduleUid, m_nowMs);
                    }
                }
            }
            if (verdict == CanRun && c.usesSlot) {
                const int free = c.hidden ? snapshot.freeHiddenSlots : snapshot.freeSlots;
                int code = CanRun;
                if (free <= 0)
                    code = NoDownloadSlot;
                else if (!hasConnectionSlot(snapshot, state, c))
                    code = NoConnectionSlot;
                // A running download without a good speed yet keeps its place even when nothing is
                // free, which gives it time to get going. The others are refused, but may still
                // have their info queried.
                if (code != CanRun && (!c.isRunning || c.goodSpeed)) {
                    verdict = code;
                    queryCandidate = true;
                }
            }
        }
    }

    if (verdict == NoDownloadSlot || verdict == NoConnectionSlot) {
        // An extra start for a download far smaller than those already counted: below a thirtieth
        // of the least size among them. With 30000000 bytes as that size, it must have fewer than
        // 1000000 left. It applies to a lack of slots and of connections alike.
        if (snapshot.freeSmall > 0 && c.bytesLeft > 0 && state.smallThreshold > 0
            && c.bytesLeft < state.smallThreshold / 30) {
            if (m_logs) {
                ASM_LOG << "allowed to start as a small download: " << c.id;
            }
            accepted = small = true;
        } else if (verdict == NoDownloadSlot && snapshot.freeTooSlow > 0 && state.speedSum > 0
                   && snapshot.capacity / state.speedSum > 3) {
            if (m_logs) {
                ASM_LOG << "allowed to start because total speed is too slow: " << c.id;
            }
            // Accepted for a lack of slots only, while the counted downloads use little of the
            // capacity. The division is in whole numbers, so the capacity must be at least four
            // times the sum: 400 against 100 passes, 399 does not.
            accepted = tooSlow = true;
        }
    } else if (verdict == CanRun) {
        accepted = true;
    }

    if (accepted) {
        // After a stop mark nothing is started or charged, and a running download accepted here
        // simply runs on.
        if (state.stop)
            return;
        takeIntoAccount(snapshot, state, c, small, tooSlow);
        if (!c.isRunning)
            state.toStart.append(c);
        return;
    }
    if (c.isRunning) {
        // A refused download that may be stopped is passed on with the verdict as its reason. One
        // that may not be stopped goes on using its slot and connections, so it is charged in
        // spite of the refusal.
        if (c.autoStopAllowed) {
            AutoStartCandidate stopped = c;
            stopped.reason = verdict;
            state.toStop.append(std::move(stopped));
        } else {
            takeIntoAccount(snapshot, state, c, false, false);
        }
    }
    // Looks up information early for a download that found no slot, up to the free number of
    // queries; running queries have been taken off that number in takeIntoAccount.
    if (queryCandidate && !state.stop && !c.isFinalDownload && state.toQuery.size() < snapshot.freeQueries)
        state.toQuery.append(c);
}

void AbstractDownloadsAutoStartPass::takeIntoAccount(AutoStartSnapshot& snapshot, AutoStartPassState& state,
                                                     const AutoStartCandidate& c, bool small, bool tooSlow)
{
    int& freeSlots = c.hidden ? snapshot.freeHiddenSlots : snapshot.freeSlots;
    if (m_logs) {
        ASM_LOG << "taking into account: " << c.id << ", uses slot: " << int(c.usesSlot) << "(free slots: " << freeSlots
                << ")" << ", hidden: " << int(c.hidden) << ", has good speed: " << int(c.goodSpeed)
                << ", auto stop allowed: " << int(c.autoStopAllowed) << ", host: " << serverOf(c).host << ":"
                << serverOf(c).port << ", uses connections: " << connectionsText(c.connections)
                << "(total connections: " << connectionsText(state.connections) << ")";
    }
    if (c.usesSlot) {
        // The sum counts only while each download charged has at least 60 samples; one with fewer
        // makes it -1 for the rest of the pass. A download just started has none, so one extra
        // start for slowness rules out a second in the same pass.
        if (state.speedSum != -1)
            state.speedSum = c.samples >= 60 ? state.speedSum + c.speed : -1;
        // May go below 0, for instance when more unstoppable downloads run than the limit allows;
        // the checks therefore ask for 0 or less.
        --freeSlots;
        if (c.isRunning && !c.isFinalDownload && snapshot.freeQueries > 0)
            --snapshot.freeQueries;
        // An extra small download uses up its own allowance and leaves the threshold alone. If it
        // lowered the threshold, the next small one would be measured against it and refused.
        if (small)
            --snapshot.freeSmall;
        else if (c.bytesLeft > 0 && (state.smallThreshold < 0 || state.smallThreshold > c.bytesLeft))
            state.smallThreshold = c.bytesLeft;
        if (tooSlow)
            --snapshot.freeTooSlow;
    }
    if (c.usesConnections) {
        // Added straight to the pass's map: a copy of the candidate's map per
        // candidate, with its server's entry added, cost a table each.
        int counted = 0;
        if (!c.connections.isEmpty()) {
            for (auto it = c.connections.cbegin(); it != c.connections.cend(); ++it) {
                state.connections[it.key()].count += it->count;
                counted += it->count;
            }
        }
        if (!c.isRunning) {
            // The expected connections of a start: one when little is left, otherwise the lower of
            // the limits but at most 20. Limits of 50 in total and 8 per server give 8, and no
            // limits give 20. An unknown size, -1, does not count as little.
            const bool single = c.bytesLeft >= 0 && c.bytesLeft < AbstractDownloadsAutoStartManager::SingleConnectionBytes;
            const int added = single ? 1 : std::min(snapshot.newDownloadConnections, 20);
            state.connections[serverOf(c)].count += added;
            counted += added;
        }
        // Charges the higher of the connections counted now and the count from the tracker: 3 open
        // now with 6 in the tracker charge 6, so a download that briefly has fewer does not give
        // its share away. For a start the tracker's value is -1 and the expected number decides.
        snapshot.freeConnections -= std::max(counted, c.connectionCount);
    }
}

const QtHostAndPort& AbstractDownloadsAutoStartPass::serverOf(const AutoStartCandidate& c)
{
    if (!c.serverPending)
        return c.server;
    auto it = m_servers.find(c.id);
    if (it == m_servers.end()) {
        QtHostAndPort server;
        if (m.m_infosKeeper) {
            const auto lock = m.m_infosKeeper->readLock();
            const auto ref = m.m_infosKeeper->infoRefNoLock(c.id);
            if (!ref.isNull())
                server = serverFromUrl(ref.info()->source.url);
        }
        it = m_servers.insert(c.id, server);
    }
    return it.value();
}

bool AbstractDownloadsAutoStartPass::hasConnectionSlot(const AutoStartSnapshot& snapshot,
                                                       const AutoStartPassState& state,
                                                       const AutoStartCandidate& c)
{
    if (!c.usesConnections)
        return true;
    const bool logs = m_logs;
    // A running download never loses its connections to a query.
    const bool starting = !c.isRunning;
    // Held query slots are taken off for a start only. With 3 connections free and 3 queries held,
    // a new download is refused while a running one passes.
    if (snapshot.freeConnections - (starting ? snapshot.queryConnections : 0) > 0) {
        const QtHostAndPort& server = serverOf(c);
        // Adds up what the downloads charged so far in this pass use on the server, plus the held
        // queries for a start. With a limit of 4, three connections and one query make 4, which is
        // no longer below the limit.
        const int onServer =
            state.connections.value(server).count + (starting ? snapshot.queryServers.value(server).count : 0);
        if (onServer < snapshot.maxConnectionsPerServer)
            return true;
        if (c.isRunning && logs) {
            ASM_LOG << "no server connections slots left for " << c.id;
        }
        return false;
    }
    if (c.isRunning && logs) {
        ASM_LOG << "no connections slots left for " << c.id;
    }
    return false;
}

#undef ASM_LOG
