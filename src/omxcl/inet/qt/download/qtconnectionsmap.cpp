#include "inet/qt/download/qtconnectionsmap.h"

void negatedConnectionsMap(QtConnectionsMap& map)
{
    map.detach();
    for (auto it = map.begin(); it != map.end(); ++it)
        it->count = -it->count;
}

void applyConnectionsMapDelta(QtConnectionsMap& map, const QtConnectionsMap& delta, bool add)
{
    if (delta.isEmpty())
        return;
    if (&map == &delta) {
        // Applying a map to itself would change it while walking it.
        const QtConnectionsMap copy = delta;
        applyConnectionsMapDelta(map, copy, add);
        return;
    }
    map.detach();
    for (auto d = delta.cbegin(); d != delta.cend(); ++d) {
        auto it = map.find(d.key());
        if (it == map.end())
            it = map.insert(d.key(), QtConnectionsMapEntry());
        it->count += add ? d->count : -d->count;
        if (it->count == 0)
            map.erase(it);
    }
}

void registerConnectionsMapMetaTypes()
{
    qRegisterMetaType<QtHostAndPort>("QtHostAndPort");
    qRegisterMetaType<QtConnectionsMapEntry>("QtConnectionsMapEntry");
    qRegisterMetaType<QtConnectionsMap>("QtConnectionsMap");
}

namespace {
const int s_qtconnectionsmapRegistered = (registerConnectionsMapMetaTypes(), 0);
}
