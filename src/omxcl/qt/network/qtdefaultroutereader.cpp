#include "qt/network/qtdefaultroutereader.h"

#include <QFile>

namespace {
constexpr quint32 RouteUp = 0x0001;
constexpr quint32 RouteReject = 0x0200;

// A routing table of tens of thousands of routes stays below this.
constexpr qint64 MaxTableBytes = 4 << 20;

QList<QList<QByteArray>> readFields(const QString& path)
{
    QList<QList<QByteArray>> rows;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    // A /proc file's size reads as 0 and atEnd() is true before the first
    // read: read until a read returns nothing.
    QByteArray all;
    char chunk[16384];
    while (all.size() < MaxTableBytes) {
        const qint64 got = file.read(chunk, sizeof(chunk));
        if (got <= 0)
            break;
        all.append(chunk, qsizetype(got));
    }
    for (const QByteArray& line : all.split('\n')) {
        const QByteArray fields = line.simplified();
        if (!fields.isEmpty())
            rows.append(fields.split(' '));
    }
    return rows;
}

bool usable(const QByteArray& iface, const QByteArray& flagsHex)
{
    bool ok = false;
    const quint32 flags = flagsHex.toUInt(&ok, 16);
    return ok && iface != "lo" && (flags & RouteUp) && !(flags & RouteReject);
}
}

QtDefaultRouteReader::QtDefaultRouteReader(const QString& procRoot) : m_procRoot(procRoot) {}

bool QtDefaultRouteReader::hasIpv4DefaultRoute() const
{
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...; the first line is the header.
    const auto rows = readFields(m_procRoot + QStringLiteral("/net/route"));
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const auto& f = rows[i];
        if (f.size() >= 8 && f[1] == "00000000" && f[7] == "00000000" && usable(f[0], f[3]))
            return true;
    }
    return false;
}

bool QtDefaultRouteReader::hasIpv6DefaultRoute() const
{
    // dest prefix src srcprefix gateway metric refcnt use flags iface
    const auto rows = readFields(m_procRoot + QStringLiteral("/net/ipv6_route"));
    const QByteArray any(32, '0');
    for (const auto& f : rows) {
        if (f.size() >= 10 && f[0] == any && f[1] == "00" && usable(f[9], f[8]))
            return true;
    }
    return false;
}
