/*
 * Shares the configured or estimated bandwidth and the connection limit among running downloads,
 * with higher priorities served first. Running ids are kept sorted by priority, and a pass cuts
 * that order into groups, takes a snapshot of each active download, works out its limits and then
 * hands them over. Passes come from a five-second timer, from changed settings, and from a
 * zero-delay timer that merges bursts of starts, stops and priority changes. Measured speeds feed
 * both the estimate of the line and the lending of unused shares, so the measurement starts afresh
 * when conditions change.
 */
#include "abstractdownloadsnetworkusagemanager.h"

#include "abstractdownloadsprioritiestracker.h"
#include "abstractdownloadsspeedtracker.h"
#include "inet/qt/download/abstractdownloadspack.h"

#include <QElapsedTimer>
#include <algorithm>
#include <functional>
#include <limits>

namespace {

constexpr qint64 s_usageUnlimited = std::numeric_limits<qint64>::max();

// Sums and products of speeds saturate: an unlimited estimate is the largest
// qint64, and anything from 2^62 up already means no limit downstream.
qint64 usageSatAdd(qint64 a, qint64 b)
{
    qint64 r = 0;
    return __builtin_add_overflow(a, b, &r) ? (b > 0 ? s_usageUnlimited : std::numeric_limits<qint64>::min()) : r;
}

qint64 usageSatFromDouble(double v)
{
    // The bound lies just under 2^63, about 9.223e18, because converting a double beyond the range
    // of qint64 is undefined behaviour.
    if (v >= 9.2e18)
        return s_usageUnlimited;
    if (v <= 0)
        return 0;
    return qint64(v);
}

qint64 usageElapsedMs()
{
    // The clock starts at the first call, so readings mean something only as differences between
    // each other.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

} // namespace

// Snapshot of one download for a single pass. It holds the id rather than the download, which is
// looked up again when the settings are handed over.
struct AbstractDownloadsNetworkUsageManager::Item
{
    qint64 id = 0;
    NetworkUsageSettings settings;
    bool downloading = false;
    bool uploading = false;
    int connections = 0;
    qint64 peakDownloadSpeed = 0;
    qint64 peakUploadSpeed = 0;
};

// Downloads of equal priority that have work to do. Counts and peak sums are kept per direction
// and include only the items active in that direction.
struct AbstractDownloadsNetworkUsageManager::Group
{
    QList<Item> items;
    int downloadingCount = 0;
    int uploadingCount = 0;
    qint64 peakDownloadSum = 0;
    qint64 peakUploadSum = 0;
};

AbstractDownloadsNetworkUsageManager::AbstractDownloadsNetworkUsageManager(
    QSharedPointer<AbstractDownloadsPack> pack, QSharedPointer<AbstractDownloadsPrioritiesTracker> priorities,
    QSharedPointer<AbstractDownloadsSpeedTracker> speedTracker, QObject* parent, MsClock clock)
    : QObject(parent), m_pack(std::move(pack)), m_priorities(std::move(priorities)),
      m_speedTracker(std::move(speedTracker)), m_clock(std::move(clock))
{
    connect(&m_timer, &QTimer::timeout, this, &AbstractDownloadsNetworkUsageManager::manageDownloads);
    m_timer.setInterval(5000);
    m_shareOut.setSingleShot(true);
    // A zero interval fires once control is back in the event loop, so many changes made in one go
    // lead to a single pass.
    m_shareOut.setInterval(0);
    connect(&m_shareOut, &QTimer::timeout, this, &AbstractDownloadsNetworkUsageManager::manageDownloads);
    resetSpeedMeasurement();
    connect(m_pack.data(), &AbstractDownloadsPack::downloadRunning, this,
            &AbstractDownloadsNetworkUsageManager::onDownloadRunning);
    connect(m_priorities.data(), &AbstractDownloadsPrioritiesTracker::changed, this,
            &AbstractDownloadsNetworkUsageManager::onDownloadsPrioritiesChanged);
    // Picks up downloads that were already running before the signals were connected.
    rebuildPriorityGroups();
    connect(m_pack.data(), &AbstractDownloadsPack::running, this,
            &AbstractDownloadsNetworkUsageManager::onDownloadsRunning);
    if (m_pack->isRunning()) {
        resetSpeedMeasurement();
        m_timer.start();
    }
}

qint64 AbstractDownloadsNetworkUsageManager::now() const
{
    return m_clock ? m_clock() : usageElapsedMs();
}

void AbstractDownloadsNetworkUsageManager::setNetworkUsageSettings(const NetworkUsageSettings& settings)
{
    // One negative value refuses the whole set, and the previous settings stay in force.
    if (settings.maxDownloadSpeed < 0 || settings.maxUploadSpeed < 0 || settings.maxConnections < 0
        || settings.maxConnectionsPerServer < 0)
        return;
    if (settings == m_settings)
        return;
    // Speeds measured under the old limits say little about the new ones, so the estimate begins
    // again before the pass below uses it.
    resetSpeedMeasurement();
    m_settings = settings;
    manageDownloads();
}

void AbstractDownloadsNetworkUsageManager::resetSpeedMeasurement()
{
    const qint64 t = now();
    m_measurementStart = t;
    m_downloadPeak = {m_speedTracker ? m_speedTracker->totalDownloadSpeedSamples().maxOfLast(0) : 0, t};
    m_uploadPeak = {m_speedTracker ? m_speedTracker->totalUploadSpeedSamples().maxOfLast(0) : 0, t};
}

qint64 AbstractDownloadsNetworkUsageManager::estimateAvailableSpeed(NetworkTrafficDirection direction)
{
    const qint64 t = now();
    // Whole seconds: 14999 ms gives 14 and still counts as unlimited, while 15000 ms gives 15 and
    // lets the estimate start.
    const qint64 seconds = (t - m_measurementStart) / 1000;
    if (seconds < 15)
        return s_usageUnlimited;
    const bool down = direction == NetworkTrafficDirection::Download;
    qint64 current = 0;
    if (m_speedTracker)
        current = (down ? m_speedTracker->totalDownloadSpeedSamples() : m_speedTracker->totalUploadSpeedSamples())
                      .maxOfLast(0);
    Peak& peak = down ? m_downloadPeak : m_uploadPeak;
    // Only a rise of more than 5% makes a new peak. With a peak of 100000, a speed of 104000
    // changes nothing, while 106000 replaces it and renews its time.
    if (double(current) > double(peak.speed) * 1.05)
        peak = {current, t};
    float factor = 1.0f;
    if (t - peak.raisedAt < 15)
        factor = 2.0f;
    else if (seconds % 180 >= 85 && seconds % 180 <= 99)
        factor = 1.3f;
    // The factor leaves room above the present speed, so that the limit does not pin the line to
    // what it carries now. At 270 seconds, 270 % 180 = 90 falls in the 1.3 window, and 100000
    // becomes about 130000. The floor of 3000 keeps an idle line from being estimated at zero.
    return std::max<qint64>(3000, usageSatFromDouble(double(float(current) * factor)));
}

void AbstractDownloadsNetworkUsageManager::rebuildPriorityGroups()
{
    m_order.clear();
    m_placedPriority.clear();
    const QSet<qint64> running = m_pack->runningDownloadsIds();
    m_order.reserve(running.size());
    for (qint64 id : running) {
        const int priority = m_priorities->priority(id);
        m_order.append({priority, id});
        m_placedPriority.insert(id, priority);
    }
    // Descending by priority, then by id. The binary searches in placeRunning and unplaceRunning
    // rely on this same comparison.
    std::sort(m_order.begin(), m_order.end(), std::greater<>());
}

void AbstractDownloadsNetworkUsageManager::placeRunning(qint64 id)
{
    // A repeated start is ignored, so m_order holds an id once at most.
    if (m_placedPriority.contains(id))
        return;
    const QPair<int, qint64> key{m_priorities->priority(id), id};
    m_order.insert(std::lower_bound(m_order.begin(), m_order.end(), key, std::greater<>()), key);
    m_placedPriority.insert(id, key.first);
}

void AbstractDownloadsNetworkUsageManager::unplaceRunning(qint64 id)
{
    const auto placed = m_placedPriority.constFind(id);
    if (placed == m_placedPriority.cend())
        return;
    // The key uses the priority the id was placed with, not the tracker's present one. If a
    // download placed at 5 now has 2, a search with 2 would miss its entry and leave it behind.
    // The key must also be built before the erase, which invalidates the iterator.
    const QPair<int, qint64> key{*placed, id};
    m_placedPriority.erase(placed);
    const auto it = std::lower_bound(m_order.begin(), m_order.end(), key, std::greater<>());
    if (it != m_order.end() && *it == key)
        m_order.erase(it);
}

QList<QList<qint64>> AbstractDownloadsNetworkUsageManager::priorityGroups() const
{
    QList<QList<qint64>> groups;
    for (qsizetype i = 0; i < m_order.size(); ++i) {
        // Equal priorities are neighbours in the sorted order, so a change of value opens a new
        // group: (5,9), (5,3), (1,4) gives [[9,3],[4]].
        if (i == 0 || m_order[i].first != m_order[i - 1].first)
            groups.append(QList<qint64>());
        groups.last().append(m_order[i].second);
    }
    return groups;
}

void AbstractDownloadsNetworkUsageManager::scheduleShareOut()
{
    if (!m_shareOut.isActive())
        m_shareOut.start();
}

void AbstractDownloadsNetworkUsageManager::manageDownloads()
{
    // This pass covers whatever a pending share-out was meant to handle, so that one is cancelled.
    m_shareOut.stop();
    if (m_order.isEmpty())
        return;
    ++m_passes;
    QList<Group> groups;
    for (qsizetype begin = 0, end = 0; begin < m_order.size(); begin = end) {
        const int priority = m_order[begin].first;
        for (end = begin; end < m_order.size() && m_order[end].first == priority;)
            ++end;
        Group group;
        for (qsizetype i = begin; i < end; ++i) {
            const qint64 id = m_order[i].second;
            const auto download = m_pack->download(id);
            if (!download)
                continue;
            const quint64 tasks = download->currentTasks();
            Item item;
            item.id = id;
            item.downloading = tasks & 0x1;
            item.uploading = tasks & 0x2;
            // A download that neither downloads nor uploads takes no share, and its settings are
            // left as they are.
            if (!item.downloading && !item.uploading)
                continue;
            // Starting from the configured settings means that any limit the distribution steps
            // leave alone goes out as configured.
            item.settings = m_settings;
            item.connections = sumOfConnections(download->connectionsMap());
            const auto history = m_speedTracker ? m_speedTracker->speedSamples(id) : nullptr;
            if (item.downloading) {
                ++group.downloadingCount;
                if (history)
                    item.peakDownloadSpeed = history->downloadSamples.maxOfLast(0);
                group.peakDownloadSum = usageSatAdd(group.peakDownloadSum, item.peakDownloadSpeed);
            }
            if (item.uploading) {
                ++group.uploadingCount;
                if (history)
                    item.peakUploadSpeed = history->uploadSamples.maxOfLast(0);
                group.peakUploadSum = usageSatAdd(group.peakUploadSum, item.peakUploadSpeed);
            }
            group.items.append(item);
        }
        // Empty groups must be dropped, as distributeConnections divides by the number of items.
        if (!group.items.isEmpty())
            groups.append(group);
    }
    distributeConnections(groups);
    distributeSpeed(groups, NetworkTrafficDirection::Download);
    distributeSpeed(groups, NetworkTrafficDirection::Upload);
    for (const Group& group : std::as_const(groups)) {
        for (const Item& item : group.items) {
            if (const auto download = m_pack->download(item.id))
                download->setNetworkUsageSettings(item.settings);
        }
    }
}

// Gives each item its present connections plus a part of the free ones, group by group, so lower
// priorities draw on what is left. With a limit of 0 nothing is distributed.
void AbstractDownloadsNetworkUsageManager::distributeConnections(QList<Group>& groups) const
{
    const int maxConnections = m_settings.maxConnections;
    if (maxConnections == 0)
        return;
    // The inner minimum keeps free from going negative when more connections are open than the
    // limit allows.
    int free = maxConnections - std::min(maxConnections, sumOfConnections(m_pack->connectionsMap()));
    for (Group& group : groups) {
        const int share = free / int(group.items.size());
        for (Item& item : group.items) {
            const int cur = item.connections;
            const int perServer = item.settings.maxConnectionsPerServer;
            // An item below its per-server limit may grow up to it; one at or above it gets a
            // small step. With 60 free and 3 items the share is 20: at 8 per server, an item with
            // 5 connections gets 3 more, and one with 10 gets min(5, 6) = 5.
            int add = cur < perServer ? std::min(perServer - cur, share) : std::min(5, share / 3);
            add = std::min(add, free);
            free -= add;
            item.settings.maxConnections = cur + add;
        }
    }
}

// Sets the speed limits of one direction. Groups up to and including the first active one share
// the configured limit, and later groups share what that one is measured to leave over.
void AbstractDownloadsNetworkUsageManager::distributeSpeed(QList<Group>& groups, NetworkTrafficDirection direction)
{
    const bool down = direction == NetworkTrafficDirection::Download;
    const qint64 configured = down ? m_settings.maxDownloadSpeed : m_settings.maxUploadSpeed;
    const qint64 limit = configured ? configured : estimateAvailableSpeed(direction);
    qint64 remaining = limit;
    const qint64 reserveCap = limit / 5;
    bool seenActiveGroup = false;
    for (Group& group : groups) {
        const int active = down ? group.downloadingCount : group.uploadingCount;
        const qint64 pool = seenActiveGroup ? std::max<qint64>(remaining, 10) : configured;
        // With no configured limit the first active group has a share of 0 and stays unrestricted.
        // Elsewhere the share is at least 10, since a share rounded down to 0 would skip the
        // limiting altogether.
        const qint64 share = pool ? std::max<qint64>(pool / std::max(active, 1), 10) : 0;
        if (share) {
            qint64 surplus = 0;
            for (const Item& item : std::as_const(group.items)) {
                // An item is expected to need its peak plus 10%, and what its share exceeds that
                // by can be lent out. With a share of 1000, a peak of 500 frees about 450.
                const double peak = double(down ? item.peakDownloadSpeed : item.peakUploadSpeed) * 1.1;
                if (peak < double(share))
                    surplus = usageSatAdd(surplus, usageSatFromDouble(double(share) - peak));
            }
            for (Item& item : group.items) {
                const qint64 peak = down ? item.peakDownloadSpeed : item.peakUploadSpeed;
                qint64 value = share;
                if (surplus && peak > share) {
                    // A faster item borrows up to its own peak plus 10%, as far as the surplus
                    // lasts, with earlier items served first. A peak of 3000 could use about 2300
                    // more than a share of 1000, but with 450 to lend its limit becomes 1450.
                    const qint64 extra = std::min(usageSatFromDouble(double(peak) * 1.1 - double(share)), surplus);
                    surplus -= extra;
                    value = usageSatAdd(share, extra);
                }
                (down ? item.settings.maxDownloadSpeed : item.settings.maxUploadSpeed) = value;
            }
        }
        if (active) {
            seenActiveGroup = true;
            const qint64 used = down ? group.peakDownloadSum : group.peakUploadSum;
            remaining -= std::min(remaining, used);
            // Besides its measured use, the group keeps a reserve to grow into: twice that use,
            // but at most a fifth of the limit. With a limit of 130000 and 50000 used, 80000
            // remain; the reserve is min(26000, 100000) = 26000, so 54000 go to the next group.
            const qint64 reserve = std::min(reserveCap, usageSatAdd(used, used));
            remaining -= std::min(reserve, remaining);
        }
    }
}

void AbstractDownloadsNetworkUsageManager::onDownloadRunning(qlonglong id, bool running)
{
    if (running) {
        // Another download changes what the line carries, so measuring restarts on a start but not
        // on a stop.
        resetSpeedMeasurement();
        placeRunning(id);
    } else {
        unplaceRunning(id);
    }
    scheduleShareOut();
}

void AbstractDownloadsNetworkUsageManager::onDownloadsPrioritiesChanged(QList<qint64> ids)
{
    // A reset names every record: walk the few running ones instead.
    const bool walkPlaced = ids.size() > m_placedPriority.size();
    // Both choices give a list separate from m_placedPriority, which the loop changes as it moves
    // entries.
    const QList<qint64> candidates = walkPlaced ? m_placedPriority.keys() : ids;
    bool moved = false;
    for (qint64 id : candidates) {
        const auto placed = m_placedPriority.constFind(id);
        // Ids that are not running, or whose priority is the same as when they were placed, need
        // no move; if none moves, no pass is scheduled.
        if (placed == m_placedPriority.cend() || *placed == m_priorities->priority(id))
            continue;
        unplaceRunning(id);
        placeRunning(id);
        moved = true;
    }
    if (moved)
        scheduleShareOut();
}

void AbstractDownloadsNetworkUsageManager::onDownloadsRunning(bool isRunning)
{
    if (isRunning) {
        resetSpeedMeasurement();
        m_timer.start();
    } else {
        // Only the periodic passes end here. The order is kept, and a share-out already scheduled
        // still runs.
        m_timer.stop();
    }
}
