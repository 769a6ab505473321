/*
 * Tells from a host's text alone, with no name lookup, whether it is this machine or a private
 * network. The URL check passes its host on to the host check, which accepts "localhost", parses
 * anything else as an address literal and tests that by family.
 */
#include "qt/network/qtlocalnetworkaddress.h"

#include <QHostAddress>
#include <QString>
#include <QUrl>

bool QtLocalNetworkAddress::isLocalHost(const QString& host)
{
    QString literal = host;
    // A bracketed IPv6 host is parsed without its brackets: "[::1]" becomes "::1".
    if (literal.startsWith(QLatin1Char('[')) && literal.endsWith(QLatin1Char(']')))
        literal = literal.mid(1, literal.size() - 2);
    if (literal.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    if (literal.isEmpty() || !address.setAddress(literal))
        return false;
    // "::ffff:10.0.0.1" is the IPv4 address it carries.
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped)
        address = QHostAddress(v4);
    if (address.isLoopback() || address.isLinkLocal())
        return true;
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        return address.isUniqueLocalUnicast();
    // Qt 6.4 has no test for the private-use ranges.
    static const QPair<QHostAddress, int> privateRanges[] = {
        {QHostAddress(QStringLiteral("10.0.0.0")), 8},
        {QHostAddress(QStringLiteral("172.16.0.0")), 12},
        {QHostAddress(QStringLiteral("192.168.0.0")), 16},
    };
    for (const auto& range : privateRanges) {
        if (address.isInSubnet(range))
            return true;
    }
    return false;
}

bool QtLocalNetworkAddress::isLocalUrl(const QUrl& url)
{
    if (!url.isValid())
        return false;
    if (url.isLocalFile())
        return true;
    return isLocalHost(url.host());
}
