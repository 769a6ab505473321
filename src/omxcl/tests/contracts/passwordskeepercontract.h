#pragma once

#include "app/qt/qtabstractnetworkpasswordskeeper.h"

// Saving: empty and unchanged records are ignored without a signal; lookups
// by exact scope or by proxy flag and URL whatever the realm. Expects an
// empty keeper.
QString checkNetworkPasswordsKeeperContract(QtAbstractNetworkPasswordsKeeper& keeper);
