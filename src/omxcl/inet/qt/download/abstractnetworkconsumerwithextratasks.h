#pragma once

#include "inet/qt/download/abstractnetworkconsumer.h"

// A consumer with a running state: it transfers, queries, performs file
// operations or finalizes while running.
class AbstractNetworkConsumerWithExtraTasks : public AbstractNetworkConsumer
{
    Q_OBJECT
public:
    explicit AbstractNetworkConsumerWithExtraTasks(QObject* parent = nullptr);
    ~AbstractNetworkConsumerWithExtraTasks() override;

    virtual bool isRunning() const = 0;

signals:
    // Emitted once the state has changed, with the new state.
    void running(bool isRunning);
};
