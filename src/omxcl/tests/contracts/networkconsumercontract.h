#pragma once

#include "inet/qt/download/abstractnetworkconsumer.h"

// What the engine may expect of a freshly made consumer that has not worked
// yet: no error, no limits, default settings, no connections, no speed, not
// running; and settings that read back as they were set.
QString checkFreshNetworkConsumerContract(AbstractNetworkConsumer& consumer);
