#pragma once

#include "app/qt/qtabstractknownsslhostskeeper.h"

// One key per host and port: known means the same key bytes and algorithm;
// adding replaces, removing ignores the key given. Expects an empty keeper.
QString checkKnownSslHostsKeeperContract(QtAbstractKnownSslHostsKeeper& keeper);
