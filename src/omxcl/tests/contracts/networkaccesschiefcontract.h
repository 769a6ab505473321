#pragma once

#include "inet/qt/download/abstractnetworkaccesschief.h"

#include <functional>
#include <memory>

using NetworkAccessChiefMaker = std::function<std::unique_ptr<AbstractNetworkAccessChief>()>;

// What downloads and modules rely on of the network-access chief: managers
// shared six uses per host and port, default ports by scheme, signals only on
// real changes, and the proxies answer without any proxy set.
QString checkNetworkAccessChiefContract(const NetworkAccessChiefMaker& make);
