/*
 * Fills only the fields that belong to the chosen kind of address, and decides emptiness by the
 * one field that identifies that kind.
 */
#include "qtsocketaddress.h"

QtSocketAddress::QtSocketAddress() = default;

QtSocketAddress::QtSocketAddress(const QString& localServerName)
    : m_type(LocalServerName), m_name(localServerName)
{
}

QtSocketAddress::QtSocketAddress(const QHostAddress& address, quint16 port)
    : m_type(HostAddress), m_address(address), m_port(port)
{
}

QtSocketAddress::QtSocketAddress(const QString& host, quint16 port, const QString& sslPeerName)
    : m_type(HostName), m_host(host), m_port(port), m_sslPeerName(sslPeerName)
{
}

QtSocketAddress QtSocketAddress::fromDescriptor(qintptr descriptor)
{
    QtSocketAddress a;
    a.m_type = SocketDescriptor;
    a.m_descriptor = descriptor;
    return a;
}

bool QtSocketAddress::isEmpty() const
{
    // The port and the peer name play no part: a host name with port 0 counts as filled, while
    // descriptor 0 and a type outside the four kinds count as empty.
    switch (m_type) {
    case LocalServerName: return m_name.isEmpty();
    case SocketDescriptor: return m_descriptor == 0;
    case HostAddress: return m_address.isNull();
    case HostName: return m_host.isEmpty();
    default: return true;
    }
}
