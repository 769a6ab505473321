#include "inet/qt/download/qtconnectionsmap.h"

void negatedConnectionsMap(QtConnectionsMap& map)
{
    map.detach();
    for (auto it = map.begin(); it != map.end(); ++it)
        it->count = -it->count;
}

void applyConnectionsDelta(QtConnectionsMap& map, const QtConnectionsMap& delta, bool add)
{
    if (delta.isEmpty())
        return;
    if (&map == &delta) {
        // Applying a map to itself would change it while walking it.
        const QtConnectionsMap copy = delta;
        applyConnectionsDelta(map, copy, add);
        return;
    }
    // find() and insert() detach; an explicit detach would give an empty map
    // storage of its own. The walk stops at the delta's last entry and an
    // emptied entry is removed by its key: a hash's iterator steps over every
    // free slot of its span (128) to reach the next entry or the end, and a
    // delta mostly holds one entry.
    qsizetype left = delta.size();
    for (auto d = delta.cbegin();; ++d) {
        auto it = map.find(d.key());
        if (it == map.end())
            it = map.insert(d.key(), QtConnectionsMapEntry());
        it->count += add ? d->count : -d->count;
        if (it->count == 0)
            map.remove(d.key());
        if (--left == 0)
            break;
    }
    // A hash keeps its storage (a few KiB) when its last entry goes, and
    // every download's map empties when its run ends.
    if (map.isEmpty())
        map = QtConnectionsMap();
}

int sumOfConnections(const QtConnectionsMap& map)
{
    int sum = 0;
    qsizetype left = map.size();
    for (auto it = map.cbegin(); left > 0; --left) {
        sum += it->count;
        if (left > 1)
            ++it;
    }
    return sum;
}

QtHostAndPort serverFromUrl(const QUrl& url)
{
    QtHostAndPort server(url.host(QUrl::FullyDecoded), url.port(-1));
    if (server.port != -1)
        return server;
    static const std::pair<QLatin1String, int> defaultPorts[] = {
        {QLatin1String("https"), 443}, {QLatin1String("http"), 80}, {QLatin1String("ftp"), 21}};
    const QString scheme = url.scheme();
    for (const auto& [name, port] : defaultPorts) {
        if (scheme.compare(name, Qt::CaseInsensitive) == 0) {
            server.port = port;
            break;
        }
    }
    return server;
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
