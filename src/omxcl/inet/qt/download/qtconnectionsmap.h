#pragma once

#include "inet/qt/download/qthostandport.h"

#include <QHash>
#include <QMetaType>

// In a current map the number of connections; in a delta the change of it.
struct QtConnectionsMapEntry
{
    int count = 0;

    QtConnectionsMapEntry() = default;
    QtConnectionsMapEntry(int count) : count(count) {}

    friend bool operator==(const QtConnectionsMapEntry& a, const QtConnectionsMapEntry& b)
    {
        return a.count == b.count;
    }
    friend bool operator!=(const QtConnectionsMapEntry& a, const QtConnectionsMapEntry& b) { return !(a == b); }
};

// Connections per host and port, used both as a state and as a delta.
using QtConnectionsMap = QHash<QtHostAndPort, QtConnectionsMapEntry>;

Q_DECLARE_METATYPE(QtConnectionsMapEntry)
Q_DECLARE_METATYPE(QtConnectionsMap)

// Every count negated in place; keys stay. The map is detached first, so the
// map it was copied from keeps its counts.
void negatedConnectionsMap(QtConnectionsMap& map);

// Adds (or subtracts) a delta; an entry whose count becomes exactly 0 is
// removed. Counts are not clamped: a negative sum is kept like any other.
void applyConnectionsMapDelta(QtConnectionsMap& map, const QtConnectionsMap& delta, bool add);

// Registers "QtHostAndPort" and "QtConnectionsMap"; done once at load time too.
void registerConnectionsMapMetaTypes();
