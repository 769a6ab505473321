/*
 * Presents a pack as a single consumer that can be running or not. It holds an
 * AbstractNetworkConsumersPack as a member and forwards settings, errors, speed and connections to
 * it, so none of that state is stored twice. The only state kept here is the set of running ids
 * and the flag that follows from it.
 */
#pragma once

#include "inet/qt/download/abstractnetworkconsumerspack.h"
#include "inet/qt/download/abstractnetworkconsumerwithextratasks.h"

#include <QSet>

// A pack of consumers with a running state: running while any item runs.
// Everything else is done by the inner pack.
class AbstractNetworkConsumersWithExtraTasksPack : public AbstractNetworkConsumerWithExtraTasks
{
    Q_OBJECT
public:
    using ItemPtr = QSharedPointer<AbstractNetworkConsumerWithExtraTasks>;

    explicit AbstractNetworkConsumersWithExtraTasksPack(QObject* parent = nullptr);
    ~AbstractNetworkConsumersWithExtraTasksPack() override;

    qint64 id() const override { return 0; }
    AbstractNetworkConsumerSettings networkSettings() const override { return m_pack.networkSettings(); }
    NetworkUsageSettings networkUsageSettings() const override { return m_pack.networkUsageSettings(); }
    const QtConnectionsMap& connectionsMap() const override { return m_pack.connectionsMap(); }
    qint64 speed(NetworkTrafficDirection direction, bool payloadOnly) const override
    {
        return m_pack.speed(direction, payloadOnly);
    }
    AbstractError lastError() const override { return m_pack.lastError(); }
    QList<QSslError> lastSslErrors() const override { return m_pack.lastSslErrors(); }
    QtSslHost lastUnknownSslHost() const override { return m_pack.lastUnknownSslHost(); }
    QDateTime lastErrorTime() const override { return m_pack.lastErrorTime(); }
    // The stored flag, which changes just before running() is emitted; the items are not asked.
    bool isRunning() const override { return m_running; }

    ItemPtr item(qint64 id) const;
    // The cast is sound because addItem() and addItems() accept only this item type. Null for an
    // id that is not held.
    AbstractNetworkConsumerWithExtraTasks* itemPointer(qint64 id) const
    {
        return static_cast<AbstractNetworkConsumerWithExtraTasks*>(m_pack.itemPointer(id));
    }
    QList<ItemPtr> items() const;
    QList<qint64> itemsIds() const { return m_pack.itemsIds(); }
    int size() const { return m_pack.size(); }
    bool empty() const { return m_pack.empty(); }
    // A copy, so a caller can loop over it while items start and stop.
    QSet<qint64> runningItemsIds() const { return m_runningItemsIds; }

    void setDelayedCallScheduler(AbstractNetworkConsumersPack::DelayedCallScheduler scheduler);

public slots:
    void setNetworkSettings(const AbstractNetworkConsumerSettings& settings) override
    {
        m_pack.setNetworkSettings(settings);
    }
    void setNetworkUsageSettings(const NetworkUsageSettings& settings) override
    {
        m_pack.setNetworkUsageSettings(settings);
    }
    void clearLastError() override { m_pack.clearLastError(); }

    void addItem(AbstractNetworkConsumersWithExtraTasksPack::ItemPtr item);
    // Does nothing, and emits nothing, for an id that is not held.
    void removeItem(qint64 id);
    void addItems(QList<AbstractNetworkConsumersWithExtraTasksPack::ItemPtr> items);
    // Unlike removeItem(), this passes the list on unchecked, so the removal signals are emitted
    // even for ids that are not held.
    void removeItems(QList<qint64> ids);

signals:
    void itemsAdded(QList<qint64> ids);
    void beforeItemsRemoved(QList<qint64> ids);
    void itemsRemoved(QList<qint64> ids);
    // Sent once per change of an item, and also with false when a running item is removed.
    void itemRunning(qint64 id, bool running);

private slots:
    void onItemRunning(AbstractNetworkConsumerWithExtraTasks* consumer, bool isRunning);
    void registerItem(AbstractNetworkConsumersWithExtraTasksPack::ItemPtr item, bool doRegister);

private:
    void processOnItemRunning(const ItemPtr& item, bool running);
    void setRunning(bool value);

    // Holds the items; this class finds them again through their ids.
    AbstractNetworkConsumersPack m_pack;
    // An id is in here from its item's reported start until its stop or removal.
    QSet<qint64> m_runningItemsIds;
    // True exactly while the set above is not empty, apart from the moments inside
    // processOnItemRunning() when one is already updated and the other is not.
    bool m_running = false;
};
