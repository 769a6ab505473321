/*
 * Adds a running state to a pack of consumers by tracking the ids of the items that run. Items are
 * stored in the inner pack, whose signals are relayed as this object's own, while each item's
 * running signal is connected here directly. All starts and stops, including those caused by
 * adding or removing an item, pass through processOnItemRunning(), which keeps the id set and
 * derives the pack's state from it.
 */
#include "inet/qt/download/abstractnetworkconsumerswithextrataskspack.h"

#include "app/qt/qtmetatypeonce.h"

AbstractNetworkConsumersWithExtraTasksPack::AbstractNetworkConsumersWithExtraTasksPack(QObject* parent)
    : AbstractNetworkConsumerWithExtraTasks(parent)
{
    qtRegisterMetaTypeOnce<ItemPtr>("AbstractNetworkConsumersWithExtraTasksPack::ItemPtr");
    qtRegisterMetaTypeOnce<QList<ItemPtr>>("QVector<AbstractNetworkConsumersWithExtraTasksPack::ItemPtr>");
    // The inner pack is not visible to listeners, so its signals are repeated under this object.
    // The two questions are relayed directly as well, which keeps their pointer arguments valid.
    connect(&m_pack, &AbstractNetworkConsumer::connectionsMapChangedDelta, this,
            &AbstractNetworkConsumer::connectionsMapChangedDelta);
    connect(&m_pack, &AbstractNetworkConsumersPack::itemsAdded, this,
            &AbstractNetworkConsumersWithExtraTasksPack::itemsAdded);
    connect(&m_pack, &AbstractNetworkConsumersPack::beforeItemsRemoved, this,
            &AbstractNetworkConsumersWithExtraTasksPack::beforeItemsRemoved);
    connect(&m_pack, &AbstractNetworkConsumersPack::itemsRemoved, this,
            &AbstractNetworkConsumersWithExtraTasksPack::itemsRemoved);
    connect(&m_pack, &AbstractNetworkConsumer::authenticationRequired, this,
            &AbstractNetworkConsumer::authenticationRequired);
    connect(&m_pack, &AbstractNetworkConsumer::sslAcceptUnknownHostRequired, this,
            &AbstractNetworkConsumer::sslAcceptUnknownHostRequired);
}

AbstractNetworkConsumersWithExtraTasksPack::~AbstractNetworkConsumersWithExtraTasksPack() = default;

AbstractNetworkConsumersWithExtraTasksPack::ItemPtr AbstractNetworkConsumersWithExtraTasksPack::item(qint64 id) const
{
    // Only running-capable items are ever added to the inner pack.
    return m_pack.item(id).staticCast<AbstractNetworkConsumerWithExtraTasks>();
}

QList<AbstractNetworkConsumersWithExtraTasksPack::ItemPtr> AbstractNetworkConsumersWithExtraTasksPack::items() const
{
    QList<ItemPtr> result;
    const auto all = m_pack.items();
    result.reserve(all.size());
    for (const auto& i : all)
        result.append(i.staticCast<AbstractNetworkConsumerWithExtraTasks>());
    return result;
}

void AbstractNetworkConsumersWithExtraTasksPack::setDelayedCallScheduler(
    AbstractNetworkConsumersPack::DelayedCallScheduler scheduler)
{
    m_pack.setDelayedCallScheduler(std::move(scheduler));
}

// The inner pack comes first: itemsAdded() is out before any itemRunning() for the new item, and
// onItemRunning() can find the item by its id.
void AbstractNetworkConsumersWithExtraTasksPack::addItem(AbstractNetworkConsumersWithExtraTasksPack::ItemPtr item)
{
    if (!item)
        return;
    m_pack.addItem(item);
    registerItem(item, true);
}

void AbstractNetworkConsumersWithExtraTasksPack::addItems(
    QList<AbstractNetworkConsumersWithExtraTasksPack::ItemPtr> items)
{
    // Nulls have to go before the loop below, because registerItem() dereferences each item.
    items.removeAll(ItemPtr());
    m_pack.addItems(QList<AbstractNetworkConsumersPack::ItemPtr>(items.cbegin(), items.cend()));
    for (const ItemPtr& i : items)
        registerItem(i, true);
}

// The local pointer keeps the item alive after the inner pack has let it go. A running item is
// then reported as stopped, after itemsRemoved().
void AbstractNetworkConsumersWithExtraTasksPack::removeItem(qint64 id)
{
    const ItemPtr i = item(id);
    if (!i)
        return;
    m_pack.removeItem(id);
    disconnect(i.data(), nullptr, this, nullptr);
    processOnItemRunning(i, false);
}

void AbstractNetworkConsumersWithExtraTasksPack::removeItems(QList<qint64> ids)
{
    // Collected before the removal, since afterwards the ids can no longer be looked up. Ids that
    // are not held are left out here.
    QList<ItemPtr> held;
    for (qint64 id : ids) {
        if (const ItemPtr i = item(id))
            held.append(i);
    }
    m_pack.removeItems(ids);
    for (const ItemPtr& i : held) {
        disconnect(i.data(), nullptr, this, nullptr);
        processOnItemRunning(i, false);
    }
}

void AbstractNetworkConsumersWithExtraTasksPack::registerItem(AbstractNetworkConsumersWithExtraTasksPack::ItemPtr item,
                                                              bool doRegister)
{
    if (doRegister) {
        // Named by the connection: sender() walks every sender of the pack.
        AbstractNetworkConsumerWithExtraTasks* const consumer = item.data();
        connect(consumer, &AbstractNetworkConsumerWithExtraTasks::running, this,
                [this, consumer](bool running) { onItemRunning(consumer, running); });
        // An item that is already running will not signal its start again, so its state is taken
        // over now.
        processOnItemRunning(item, item->isRunning());
        return;
    }
    disconnect(item.data(), nullptr, this, nullptr);
    processOnItemRunning(item, false);
}

// Turns the raw pointer into a shared one, which holds the item while the signals are emitted. A
// consumer that is no longer in the pack is ignored.
void AbstractNetworkConsumersWithExtraTasksPack::onItemRunning(AbstractNetworkConsumerWithExtraTasks* consumer,
                                                               bool isRunning)
{
    if (const ItemPtr i = item(consumer->id()))
        processOnItemRunning(i, isRunning);
}

// The id set filters repeated reports: a second start or a stop without a start changes nothing
// and emits nothing. With items 4 and 6 running, the stop of 4 emits only itemRunning(4, false);
// the stop of 6 empties the set and also stops the pack.
void AbstractNetworkConsumersWithExtraTasksPack::processOnItemRunning(const ItemPtr& item, bool running)
{
    const qint64 id = item->id();
    if (running) {
        if (m_runningItemsIds.contains(id))
            return;
        m_runningItemsIds.insert(id);
        setRunning(true);
        // A report that is already out of date sets the pack running but is
        // not announced per item; the later stop still is.
        if (item->isRunning())
            emit itemRunning(id, true);
        return;
    }
    if (!m_runningItemsIds.remove(id))
        return;
    // The item's stop is announced before the pack's, the reverse of a start, where the pack's
    // signal comes first.
    emit itemRunning(id, false);
    if (m_runningItemsIds.isEmpty())
        setRunning(false);
}

// Emits only on a real change, and stores the value first so that isRunning() already agrees with
// the signal.
void AbstractNetworkConsumersWithExtraTasksPack::setRunning(bool value)
{
    if (value == m_running)
        return;
    m_running = value;
    emit running(value);
}
