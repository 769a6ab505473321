#pragma once

#include "inet/qt/download/qthostandport.h"

#include <QtGlobal>
#include <functional>

// Lets information queries open their connection only within the engine's
// connection limits, beside the transfers that hold connections already: the
// user's limits count for every connection made on their behalf. The
// automatic start implements it over its own slots. Engine thread.
class AbstractDownloadsQuerySlots
{
public:
    using Granted = std::function<void()>;

    virtual ~AbstractDownloadsQuerySlots() = default;

    // `granted` runs once the query of `id` to `server` may open its
    // connection: within this call when there is room, else later. One
    // request per id at a time.
    virtual void requestQuerySlot(qint64 id, const QtHostAndPort& server, Granted granted) = 0;
    // The query ended, or will not run: its slot, or its place in the line, goes.
    virtual void releaseQuerySlot(qint64 id) = 0;
};
