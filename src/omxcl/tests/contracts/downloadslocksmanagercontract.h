#pragma once

#include "inet/qt/download/abstractdownloadslocksmanager.h"

#include <functional>
#include <memory>

using DownloadsLocksManagerMaker = std::function<std::unique_ptr<AbstractDownloadsLocksManager>()>;

// The run-time manager refuses persistent locks and lets an unlock of an
// unlocked download succeed; the persistent one grants them and knows only the
// lock ids it gave out.
enum class DownloadsLocksManagerKind { RunTime, Persistent };

// A locks manager's contract: lock ids from 1, one lock per download,
// lockChanged after the manager's own lock is released, safe from several
// threads, and persistent requests as its kind says. Each check uses a fresh
// manager.
QString checkDownloadsLocksManagerContract(const DownloadsLocksManagerMaker& make, DownloadsLocksManagerKind kind);
