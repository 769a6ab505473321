/*
 * Connects with encryption from the start and relays the encrypted signal, while the base class
 * handles the rest on the same QSslSocket.
 */
#include "qtsslsocket.h"

QtSslSocket::QtSslSocket(QSharedPointer<QSslSocket> socket, QObject* parent)
    : QtAbstractSocketImpl(socket.template staticCast<QAbstractSocket>(), parent), m_sslSocket(socket)
{
    if (m_sslSocket)
        connect(m_sslSocket.data(), &QSslSocket::encrypted, this, &QtSslSocket::encrypted);
}

void QtSslSocket::connectToServer(const QtSocketAddress& address, QIODevice::OpenMode mode)
{
    // Any other kind of address is ignored, with no error or state change.
    if (!m_socket || !m_sslSocket || address.m_type != QtSocketAddress::HostName)
        return;
    // A given peer name replaces the host name when the certificate is checked.
    if (address.m_sslPeerName.isEmpty())
        m_sslSocket->connectToHostEncrypted(address.m_host, address.m_port, mode, QAbstractSocket::AnyIPProtocol);
    else
        m_sslSocket->connectToHostEncrypted(address.m_host, address.m_port, address.m_sslPeerName, mode,
                                            QAbstractSocket::AnyIPProtocol);
}
