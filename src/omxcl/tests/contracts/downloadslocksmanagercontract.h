#pragma once

#include "inet/qt/download/abstractdownloadslocksmanager.h"

#include <functional>
#include <memory>

using DownloadsLocksManagerMaker = std::function<std::unique_ptr<AbstractDownloadsLocksManager>()>;

// The run-time locks manager's contract: lock ids from 1, one lock per
// download, no persistent locks, lockChanged after the manager's own lock is
// released, safe from several threads. Each check uses a fresh manager.
QString checkRunTimeDownloadsLocksManagerContract(const DownloadsLocksManagerMaker& make);
