/*
 * Keeps a list of consumers sorted by id and splits the pack's usage limits among those that hold
 * connections. An item enters through addItem() or addItems(), which hand it the common settings,
 * register it with the statistics and connect its signals. A change of its connections map then
 * moves its id into or out of the set of network users, and each such move triggers a new split.
 * While limits are set and that set is not empty, the split schedules itself again, so it follows
 * the speeds. Look-ups by id rely on both lists staying in the same sorted order.
 */
#include "inet/qt/download/abstractnetworkconsumerspack.h"

#include "app/qt/qtmetatypeonce.h"

#include "inet/qt/download/abstractnetworkconsumersstats.h"
#include "qtapplogstream.h"

#include <QTimer>
#include <algorithm>

namespace {

// Items counted as busy below this rate, in bytes per second: a hundredth of
// the limit but at most 100, so that small limits count every moving item.
qint64 activityThreshold(qint64 limit)
{
    // With a limit of 5000 an item counts above 50 bytes per second, with 1000000 above 100. A
    // limit of 50 gives 0, so one byte per second is enough.
    return limit == 0 ? 100 : std::min<qint64>(limit / 100, 100);
}

// Zero means no limit, so it must stay 0, and a real limit must never be rounded down to it: 10
// split by 3 gives 3, but 2 split by 5 gives 1.
template <class T>
T dividedLimit(T limit, int by)
{
    if (limit == 0)
        return 0;
    const T quotient = limit / by;
    return quotient == 0 ? 1 : quotient;
}
}

// The statistics object is a child of the pack and is deleted with it. Its deltas become the
// pack's own signal, so listeners also hear of connections that an item brings along or takes
// away.
AbstractNetworkConsumersPack::AbstractNetworkConsumersPack(QObject* parent)
    : AbstractNetworkConsumer(parent), m_stats(new AbstractNetworkConsumersStats(this))
{
    qtRegisterMetaTypeOnce<ItemPtr>("AbstractNetworkConsumersPack::ItemPtr");
    qtRegisterMetaTypeOnce<QList<ItemPtr>>("QVector<AbstractNetworkConsumersPack::ItemPtr>");
    connect(m_stats, &AbstractNetworkConsumersStats::connectionsMapChangedDelta, this,
            &AbstractNetworkConsumer::connectionsMapChangedDelta);
    // The pack is the context object of the timer, so a call still waiting when the pack is
    // destroyed is dropped and does not touch a dead object.
    m_scheduler = [this](int ms, std::function<void()> call) { QTimer::singleShot(ms, this, std::move(call)); };
}

AbstractNetworkConsumersPack::~AbstractNetworkConsumersPack() = default;

const QtConnectionsMap& AbstractNetworkConsumersPack::connectionsMap() const
{
    return m_stats->connectionsMap();
}

qint64 AbstractNetworkConsumersPack::speed(NetworkTrafficDirection direction, bool payloadOnly) const
{
    qint64 sum = 0;
    for (qint64 id : m_itemsIdsUsingNetwork) {
        if (const ItemPtr i = item(id))
            sum += i->speed(direction, payloadOnly);
    }
    return sum;
}

AbstractError AbstractNetworkConsumersPack::lastError() const
{
    const ItemPtr i = lastErrorItem();
    return i ? i->lastError() : AbstractError();
}

QList<QSslError> AbstractNetworkConsumersPack::lastSslErrors() const
{
    const ItemPtr i = lastErrorItem();
    return i ? i->lastSslErrors() : QList<QSslError>();
}

QtSslHost AbstractNetworkConsumersPack::lastUnknownSslHost() const
{
    const ItemPtr i = lastErrorItem();
    return i ? i->lastUnknownSslHost() : QtSslHost();
}

QDateTime AbstractNetworkConsumersPack::lastErrorTime() const
{
    const ItemPtr i = lastErrorItem();
    return i ? i->lastErrorTime() : QDateTime();
}

// Clears every item, not just the one reported last; otherwise the next older error would take its
// place in lastError().
void AbstractNetworkConsumersPack::clearLastError()
{
    for (const ItemPtr& i : m_items)
        i->clearLastError();
}

AbstractNetworkConsumersPack::ItemPtr AbstractNetworkConsumersPack::item(qint64 id) const
{
    const auto it = findItemIter(id);
    return it == m_items.cend() ? ItemPtr() : *it;
}

AbstractNetworkConsumer* AbstractNetworkConsumersPack::itemPointer(qint64 id) const
{
    const auto it = findItemIter(id);
    return it == m_items.cend() ? nullptr : it->data();
}

QList<qint64> AbstractNetworkConsumersPack::itemsIds() const
{
    QList<qint64> ids;
    ids.reserve(m_items.size());
    for (const ItemPtr& i : m_items)
        ids.append(i->id());
    return ids;
}

void AbstractNetworkConsumersPack::setDelayedCallScheduler(DelayedCallScheduler scheduler)
{
    m_scheduler = std::move(scheduler);
}

// Stored as well as passed on, because addItem() gives the stored copy to items that join later.
void AbstractNetworkConsumersPack::setNetworkSettings(const AbstractNetworkConsumerSettings& settings)
{
    m_networkSettings = settings;
    for (const ItemPtr& i : m_items)
        i->setNetworkSettings(m_networkSettings);
}

// Works in two steps: first it lifts dropped limits from all items, busy or not, then it splits
// the remaining ones among the network users. If the pack goes from 1000 to 0 for downloads, an
// item holding a share of 500 gets 0, while an upload limit of its own stays if the pack had none.
void AbstractNetworkConsumersPack::setNetworkUsageSettings(const NetworkUsageSettings& settings)
{
    if (settings == m_networkUsageSettings)
        return;
    const NetworkUsageSettings old = m_networkUsageSettings;
    m_networkUsageSettings = settings;
    // A limit the pack stops imposing is lifted from the items; limits the
    // pack never imposed stay as the items had them.
    for (const ItemPtr& i : m_items) {
        const NetworkUsageSettings current = i->networkUsageSettings();
        NetworkUsageSettings s = current;
        if (old.maxDownloadSpeed && !settings.maxDownloadSpeed)
            s.maxDownloadSpeed = 0;
        if (old.maxUploadSpeed && !settings.maxUploadSpeed)
            s.maxUploadSpeed = 0;
        if (old.maxConnections && !settings.maxConnections)
            s.maxConnections = 0;
        if (old.maxConnectionsPerServer && !settings.maxConnectionsPerServer)
            s.maxConnectionsPerServer = 0;
        if (s != current)
            i->setNetworkUsageSettings(s);
    }
    applySettingsToRunningItems();
}

void AbstractNetworkConsumersPack::addItem(AbstractNetworkConsumersPack::ItemPtr item)
{
    addItem(item, false);
}

// Appends everything first, then sorts once, runs one split and emits one signal for the whole
// batch. The binary search by id works again only after sortItems(). Null entries are skipped and
// do not appear in the emitted ids.
void AbstractNetworkConsumersPack::addItems(QList<AbstractNetworkConsumersPack::ItemPtr> items)
{
    QList<qint64> ids;
    ids.reserve(items.size());
    for (const ItemPtr& i : items) {
        if (!i)
            continue;
        ids.append(i->id());
        addItem(i, true);
    }
    sortItems();
    applySettingsToRunningItems();
    emit itemsAdded(ids);
}

void AbstractNetworkConsumersPack::removeItem(qint64 id)
{
    removeItem(id, false);
}

// Listeners can still look the items up during beforeItemsRemoved(). Both signals carry the ids as
// they were passed in, and the limits are split once, after the last removal.
void AbstractNetworkConsumersPack::removeItems(QList<qint64> ids)
{
    emit beforeItemsRemoved(ids);
    for (qint64 id : ids)
        removeItem(id, true);
    applySettingsToRunningItems();
    emit itemsRemoved(ids);
}

void AbstractNetworkConsumersPack::addItem(const ItemPtr& item, bool batch)
{
    if (!item) {
        OMX_LOG_DEFAULT << "[AbstractNetworkConsumersPack]: a null item is not added";
        return;
    }
    const qint64 id = item->id();
    item->setNetworkSettings(m_networkSettings);
    if (batch) {
        m_items.append(item);
        m_ids.append(id);
    } else {
        // In its place: a sort of the whole pack per added download made
        // thousands of adds cost the square of their number.
        const auto at = std::lower_bound(m_ids.cbegin(), m_ids.cend(), id) - m_ids.cbegin();
        // Both lists take the new entry at the same index: with ids 3, 7 and 9, id 8 goes to index
        // 2 in each.
        m_items.insert(at, item);
        m_ids.insert(at, id);
    }
    registerItem(item, true);
    if (batch)
        return;
    applySettingsToRunningItems();
    emit itemsAdded({id});
}

void AbstractNetworkConsumersPack::removeItem(qint64 id, bool batch)
{
    if (!batch)
        emit beforeItemsRemoved({id});
    // Searched only after the signal, because its slots may change the list and an earlier
    // iterator would then be invalid.
    const auto it = findItemIter(id);
    if (it == m_items.cend())
        return;
    // Keeps the item alive until its signals are out.
    const ItemPtr item = *it;
    // The index is computed before the erase below, which invalidates the iterator.
    m_ids.remove(it - m_items.cbegin());
    m_items.erase(it);
    registerItem(item, false);
    if (batch)
        return;
    // A removal leaves the order as it was.
    applySettingsToRunningItems();
    emit itemsRemoved({id});
}

// Unregistering goes through the statistics first, which subtract the item's connections and
// announce the negative delta. The disconnect then removes all connections to the pack, including
// the lambda, whose context object is the pack.
void AbstractNetworkConsumersPack::registerItem(const ItemPtr& item, bool doRegister)
{
    m_stats->registerConsumer(item.data(), doRegister);
    if (!doRegister) {
        disconnect(item.data(), nullptr, this, nullptr);
        m_itemsIdsUsingNetwork.remove(item->id());
        return;
    }
    // After the stats, so that the outward delta leaves before the usage pass runs.
    // The item is named by the connection: sender() walks every sender of the pack.
    AbstractNetworkConsumer* const consumer = item.data();
    connect(consumer, &AbstractNetworkConsumer::connectionsMapChangedDelta, this,
            [this, consumer](QtConnectionsMap) { onItemConnectionsMapChanged(consumer); });
    // Relayed signal to signal in one thread, hence directly, so the answer is written through the
    // pointer before the item's emission returns.
    connect(item.data(), &AbstractNetworkConsumer::authenticationRequired, this,
            &AbstractNetworkConsumer::authenticationRequired);
    connect(item.data(), &AbstractNetworkConsumer::sslAcceptUnknownHostRequired, this,
            &AbstractNetworkConsumer::sslAcceptUnknownHostRequired);
    // An item may join with connections already open. It will not report those again, so the set
    // of network users has to be filled here.
    if (!item->connectionsMap().isEmpty())
        m_itemsIdsUsingNetwork.insert(item->id());
}

// Finds the first id that is not smaller and then checks for equality. With ids 2, 5 and 9, a
// search for 6 stops at 9 and answers the end of m_items. Ids are expected to be unique, as the
// first match wins.
QList<AbstractNetworkConsumersPack::ItemPtr>::const_iterator AbstractNetworkConsumersPack::findItemIter(qint64 id) const
{
    const auto at = std::lower_bound(m_ids.cbegin(), m_ids.cend(), id);
    return at != m_ids.cend() && *at == id ? m_items.cbegin() + (at - m_ids.cbegin()) : m_items.cend();
}

// Picks the item with the newest error and skips those whose code is 0. On equal times the first
// one found stays, which is the one with the smaller id. Null when no item has an error.
AbstractNetworkConsumersPack::ItemPtr AbstractNetworkConsumersPack::lastErrorItem() const
{
    ItemPtr candidate;
    QDateTime candidateTime;
    for (const ItemPtr& i : m_items) {
        if (i->lastError().code == 0)
            continue;
        const QDateTime t = i->lastErrorTime();
        if (!candidate || t > candidateTime) {
            candidate = i;
            candidateTime = t;
        }
    }
    return candidate;
}

// Rebuilds the id list from the sorted items, so that equal indexes mean the same item again.
void AbstractNetworkConsumersPack::sortItems()
{
    std::sort(m_items.begin(), m_items.end(), [](const ItemPtr& a, const ItemPtr& b) { return a->id() < b->id(); });
    m_ids.clear();
    m_ids.reserve(m_items.size());
    for (const ItemPtr& i : std::as_const(m_items))
        m_ids.append(i->id());
}

// Looks at the item's current map, not at the delta. Only the step from empty to used or back
// changes the set and splits the limits at once; going from two connections to three returns early
// and is left to the timed pass.
void AbstractNetworkConsumersPack::onItemConnectionsMapChanged(AbstractNetworkConsumer* consumer)
{
    const qint64 id = consumer->id();
    if (!item(id))
        return;
    if (!consumer->connectionsMap().isEmpty()) {
        if (m_itemsIdsUsingNetwork.contains(id))
            return;
        m_itemsIdsUsingNetwork.insert(id);
        applySettingsToRunningItems();
        return;
    }
    OMX_ASSERT(m_itemsIdsUsingNetwork.remove(id));
    applySettingsToRunningItems();
}

// Divides the limits by the number of busy items, but gives the share to every item with
// connections. With a download limit of 1000 and three such items at 400, 300 and 0 bytes per
// second, two count as busy and all three get 500; if the third speeds up, a later pass counts it
// and gives 333. Without limits or network users it returns before scheduling, which ends the
// repetition.
void AbstractNetworkConsumersPack::applySettingsToRunningItems()
{
    const NetworkUsageSettings& limits = m_networkUsageSettings;
    if (!limits.hasLimits() || m_itemsIdsUsingNetwork.isEmpty())
        return;

    const qint64 downloadThreshold = activityThreshold(limits.maxDownloadSpeed);
    const qint64 uploadThreshold = activityThreshold(limits.maxUploadSpeed);
    // Collected as shared pointers, so the loop that applies the shares does not walk the id set,
    // which an item's reaction may change.
    QList<ItemPtr> usingNetwork;
    int activeDownloads = 0;
    int activeUploads = 0;
    for (qint64 id : m_itemsIdsUsingNetwork) {
        const ItemPtr i = item(id);
        if (!i)
            continue;
        usingNetwork.append(i);
        if (i->speed(NetworkTrafficDirection::Download, false) > downloadThreshold)
            ++activeDownloads;
        if (i->speed(NetworkTrafficDirection::Upload, false) > uploadThreshold)
            ++activeUploads;
    }
    // At least 1, so that an idle pack hands out the full limit and nothing is divided by zero.
    const int m = std::max(activeDownloads, 1);
    const int o = std::max(activeUploads, 1);
    const int n = std::max(m, o);

    // The limit per server is passed on undivided. Connections serve both directions, so their
    // limit is divided by the larger of the two counts.
    NetworkUsageSettings share = limits;
    if (n > 1) {
        share.maxDownloadSpeed = dividedLimit(limits.maxDownloadSpeed, m);
        share.maxUploadSpeed = dividedLimit(limits.maxUploadSpeed, o);
        share.maxConnections = dividedLimit(limits.maxConnections, n);
    }

    for (const ItemPtr& i : usingNetwork) {
        const NetworkUsageSettings current = i->networkUsageSettings();
        NetworkUsageSettings s = current;
        // A zero share means that the pack imposes nothing here, and the item keeps its own value.
        if (share.maxDownloadSpeed)
            s.maxDownloadSpeed = share.maxDownloadSpeed;
        if (share.maxUploadSpeed)
            s.maxUploadSpeed = share.maxUploadSpeed;
        if (share.maxConnections)
            s.maxConnections = share.maxConnections;
        if (share.maxConnectionsPerServer)
            s.maxConnectionsPerServer = share.maxConnectionsPerServer;
        if (s != current)
            i->setNetworkUsageSettings(s);
    }
    scheduleUsagePass();
}

// However many changes ask for a pass, only one call is waiting at a time. The flag is cleared
// before the split runs, since the split itself asks for the next pass.
void AbstractNetworkConsumersPack::scheduleUsagePass()
{
    if (m_usagePassPending)
        return;
    m_usagePassPending = true;
    m_scheduler(UsagePassIntervalMs, [this] {
        m_usagePassPending = false;
        applySettingsToRunningItems();
    });
}
