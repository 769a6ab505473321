#pragma once

#include "inet/qt/download/qtconnectionsmap.h"

#include <QObject>

class AbstractNetworkConsumer;

// The sum of the connections maps of the registered consumers. Every emitted
// delta is exactly the change just applied to the sum.
class AbstractNetworkConsumersStats : public QObject
{
    Q_OBJECT
public:
    explicit AbstractNetworkConsumersStats(QObject* parent = nullptr);

    // Called in the thread of the stats and the consumer: the consumer's map is
    // read directly. Register each consumer once; unregister it before letting
    // it go, or its counts stay in the sum.
    void registerConsumer(AbstractNetworkConsumer* consumer, bool doRegister);
    const QtConnectionsMap& connectionsMap() const { return m_map; }

signals:
    void connectionsMapChangedDelta(QtConnectionsMap delta);

protected slots:
    void onConsumerConnectionsMapChangedDelta(QtConnectionsMap delta);

private:
    QtConnectionsMap m_map;
};
