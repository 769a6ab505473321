#pragma once

#include "inet/qt/download/abstractnetworkconsumer.h"

#include <QList>
#include <QSet>
#include <QSharedPointer>
#include <functional>

class AbstractNetworkConsumersStats;

// Many consumers presented as one. Settings go down to the items, state is
// computed from them, and the pack's speed and connection limits are split
// every second among the items that are busy on the network.
class AbstractNetworkConsumersPack : public AbstractNetworkConsumer
{
    Q_OBJECT
public:
    using ItemPtr = QSharedPointer<AbstractNetworkConsumer>;
    // Runs a call after the given number of milliseconds, in the pack's thread.
    using DelayedCallScheduler = std::function<void(int ms, std::function<void()> call)>;

    explicit AbstractNetworkConsumersPack(QObject* parent = nullptr);
    ~AbstractNetworkConsumersPack() override;

    qint64 id() const override { return 0; }
    AbstractNetworkConsumerSettings networkSettings() const override { return m_networkSettings; }
    NetworkUsageSettings networkUsageSettings() const override { return m_networkUsageSettings; }
    const QtConnectionsMap& connectionsMap() const override;
    // Only items that hold connections count, whatever their own speed says.
    qint64 speed(NetworkTrafficDirection direction, bool payloadOnly) const override;
    AbstractError lastError() const override;
    QList<QSslError> lastSslErrors() const override;
    QtSslHost lastUnknownSslHost() const override;
    QDateTime lastErrorTime() const override;

    ItemPtr item(qint64 id) const;
    // The same item without a reference of its own, for a caller that looks
    // up many and keeps none past its own call.
    AbstractNetworkConsumer* itemPointer(qint64 id) const;
    QList<ItemPtr> items() const { return m_items; }
    QList<qint64> itemsIds() const;
    int size() const { return int(m_items.size()); }
    bool empty() const { return m_items.isEmpty(); }

    // The default waits on a single-shot timer of the pack; tests drive it.
    void setDelayedCallScheduler(DelayedCallScheduler scheduler);

    // How often the split of the limits is recomputed while items use the network.
    static constexpr int UsagePassIntervalMs = 1000;

public slots:
    void setNetworkSettings(const AbstractNetworkConsumerSettings& settings) override;
    void setNetworkUsageSettings(const NetworkUsageSettings& settings) override;
    void clearLastError() override;

    void addItem(AbstractNetworkConsumersPack::ItemPtr item);
    void removeItem(qint64 id);
    void addItems(QList<AbstractNetworkConsumersPack::ItemPtr> items);
    void removeItems(QList<qint64> ids);

signals:
    void itemsAdded(QList<qint64> ids);
    void beforeItemsRemoved(QList<qint64> ids);
    void itemsRemoved(QList<qint64> ids);

private slots:
    void applySettingsToRunningItems();

private:
    void onItemConnectionsMapChanged(AbstractNetworkConsumer* consumer);
    void addItem(const ItemPtr& item, bool batch);
    void removeItem(qint64 id, bool batch);
    void registerItem(const ItemPtr& item, bool doRegister);
    QList<ItemPtr>::const_iterator findItemIter(qint64 id) const;
    ItemPtr lastErrorItem() const;
    void sortItems();
    void scheduleUsagePass();

    QList<ItemPtr> m_items;
    // The items' ids in the same order: a look-up searches them in place of
    // a pointer per step, as the automatic start does for every queued download.
    QList<qint64> m_ids;
    AbstractNetworkConsumerSettings m_networkSettings;
    NetworkUsageSettings m_networkUsageSettings;
    AbstractNetworkConsumersStats* m_stats;
    QSet<qint64> m_itemsIdsUsingNetwork;
    DelayedCallScheduler m_scheduler;
    bool m_usagePassPending = false;
};
