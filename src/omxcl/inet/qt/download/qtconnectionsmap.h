#pragma once

#include "inet/qt/download/qthostandport.h"

#include <QHash>
#include <QMetaType>
#include <QUrl>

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
// removed, and a map left empty holds no storage. Counts are not clamped: a
// negative sum is kept like any other.
void applyConnectionsDelta(QtConnectionsMap& map, const QtConnectionsMap& delta, bool add);
// The earlier name of the same operation.
inline void applyConnectionsMapDelta(QtConnectionsMap& map, const QtConnectionsMap& delta, bool add)
{
    applyConnectionsDelta(map, delta, add);
}

// The total of all counts; 0 for an empty map.
int sumOfConnections(const QtConnectionsMap& map);

// The server a URL addresses: its decoded host and its port, or without one
// the default port of "https", "http" or "ftp"; -1 for other schemes.
QtHostAndPort serverFromUrl(const QUrl& url);

// Registers "QtHostAndPort" and "QtConnectionsMap"; done once at load time too.
void registerConnectionsMapMetaTypes();
