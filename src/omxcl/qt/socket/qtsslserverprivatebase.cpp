/*
 * Wraps an accepted descriptor in a QSslSocket, not yet encrypted, and queues it for the owner; a
 * missing factory, or one that returns null, is replaced by a plain QSslSocket.
 */
#include "qtsslserverprivatebase.h"

#include "qtapplogstream.h"

QtSslServerPrivateBase::QtSslServerPrivateBase(SocketFactory factory, QObject* parent)
    : QTcpServer(parent), m_factory(std::move(factory))
{
}

void QtSslServerPrivateBase::incomingConnection(qintptr socketDescriptor)
{
    QSslSocket* s = m_factory ? m_factory() : nullptr;
    if (s)
        s->setParent(this);
    else
        s = new QSslSocket(this);
    if (!s->setSocketDescriptor(socketDescriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
        OMX_LOG(4, 0x1) << "[QtSslServerPrivateBase]: ERROR: failed to accept incoming connection's socket descriptor #"
                        << socketDescriptor;
        delete s;
        return;
    }
    OMX_LOG(4, 0x1) << "[QtSslServerPrivateBase]: incoming connection from address #"
                    << s->peerAddress().toString() << ":" << s->peerPort();
    // Overriding incomingConnection replaces Qt's own queuing, so without this call
    // nextPendingConnection would never return the socket.
    addPendingConnection(s);
}
