/*
 * Adds up connections maps by applying each consumer's deltas to one sum and passing them on. The
 * sum is updated before the signal goes out, so listeners already read the new state.
 */
#include "inet/qt/download/abstractnetworkconsumersstats.h"

#include "inet/qt/download/abstractnetworkconsumer.h"

AbstractNetworkConsumersStats::AbstractNetworkConsumersStats(QObject* parent) : QObject(parent) {}

void AbstractNetworkConsumersStats::registerConsumer(AbstractNetworkConsumer* consumer, bool doRegister)
{
    if (!consumer)
        return;
    if (doRegister) {
        connect(consumer, &AbstractNetworkConsumer::connectionsMapChangedDelta, this,
                &AbstractNetworkConsumersStats::onConsumerConnectionsMapChangedDelta);
        // Connections opened before registration never arrive as a delta, so the whole map is
        // added as one.
        const QtConnectionsMap current = consumer->connectionsMap();
        if (current.isEmpty())
            return;
        applyConnectionsMapDelta(m_map, current, true);
        emit connectionsMapChangedDelta(current);
        return;
    }
    disconnect(consumer, nullptr, this, nullptr);
    // A copy, since it is negated for the signal: a count of 3 leaves the sum and goes out as -3.
    QtConnectionsMap current = consumer->connectionsMap();
    if (current.isEmpty())
        return;
    applyConnectionsMapDelta(m_map, current, false);
    negatedConnectionsMap(current);
    emit connectionsMapChangedDelta(current);
}

void AbstractNetworkConsumersStats::onConsumerConnectionsMapChangedDelta(QtConnectionsMap delta)
{
    applyConnectionsMapDelta(m_map, delta, true);
    emit connectionsMapChangedDelta(delta);
}
