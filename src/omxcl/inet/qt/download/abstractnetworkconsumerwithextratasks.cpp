/*
 * Plain construction and destruction of the consumer base; its running state is left to
 * subclasses.
 */
#include "inet/qt/download/abstractnetworkconsumerwithextratasks.h"

AbstractNetworkConsumerWithExtraTasks::AbstractNetworkConsumerWithExtraTasks(QObject* parent)
    : AbstractNetworkConsumer(parent)
{
}

AbstractNetworkConsumerWithExtraTasks::~AbstractNetworkConsumerWithExtraTasks() = default;
