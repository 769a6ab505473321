/*
 * Anchors the abstract base and registers, while static objects are initialised, three value types
 * by name, so that queued signals and slots can carry them as arguments.
 */
#include "inet/qt/download/abstractnetworkconsumer.h"

AbstractNetworkConsumer::AbstractNetworkConsumer(QObject* parent) : QtObj(parent) {}

AbstractNetworkConsumer::~AbstractNetworkConsumer() = default;

namespace {
const int s_abstractnetworkconsumerRegistered = (qRegisterMetaType<NetworkUsageSettings>("NetworkUsageSettings"),
                          qRegisterMetaType<AbstractNetworkConsumerSettings>("AbstractNetworkConsumerSettings"),
                          qRegisterMetaType<NetworkTrafficDirection>("NetworkTrafficDirection"), 0);
}
