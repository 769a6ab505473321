/*
 * Wraps a QtLocalSocket and passes its signals on, but holds back the news of a connection until
 * the peer's uid has been compared with the required one. m_connected records that the check
 * passed, and isConnected(), state() and the signal filter all rely on it. A mismatch is kept in
 * m_rejection, aborted and reported as an error.
 */
#include "sameuserlocalsocket.h"

#include <QLocalSocket>
#include <unistd.h>

#include "qtapplogstream.h"
#include "qt/misc/qtlocalserverpath.h"
#include "qtlocalsocket.h"

SameUserLocalSocket::SameUserLocalSocket(QObject* parent)
    : QtAbstractSocket(parent), m_inner(QSharedPointer<QtLocalSocket>::create()), m_requiredUid(qint64(::getuid()))
{
    QtLocalSocket* s = m_inner.data();
    connect(s, &QtAbstractSocket::connectedStateChanged, this, &SameUserLocalSocket::onInnerConnectedStateChanged);
    connect(s, &QtAbstractSocket::ioDeviceChanged, this, &QtAbstractSocket::ioDeviceChanged);
    connect(s, &QtAbstractSocket::errorOccurred, this, &QtAbstractSocket::errorOccurred);
    connect(s, &QtAbstractSocket::stateChanged, this, [this](SocketState st) {
        // A rejected connection is never shown as up.
        if (st == ConnectedState && !m_connected)
            return;
        emit stateChanged(st);
    });
}

SameUserLocalSocket::~SameUserLocalSocket()
{
    // Cut first, so that nothing the inner socket emits while it is torn down reaches this
    // half-destroyed object.
    if (m_inner)
        m_inner->disconnect(this);
}

void SameUserLocalSocket::connectToServer(const QtSocketAddress& address, QIODevice::OpenMode mode)
{
    // Forgets an earlier rejection, which would otherwise keep hiding the inner socket's own error
    // in lastError().
    m_rejection = {};
    m_inner->connectToServer(address, mode);
}

void SameUserLocalSocket::disconnectFromServer()
{
    m_inner->disconnectFromServer();
}

void SameUserLocalSocket::abort()
{
    m_inner->abort();
}

QIODevice* SameUserLocalSocket::ioDevice() const
{
    return m_inner->ioDevice();
}

bool SameUserLocalSocket::isConnected() const
{
    return m_connected;
}

QtAbstractSocket::SocketState SameUserLocalSocket::state() const
{
    const SocketState st = m_inner->state();
    // Between the inner connect and the uid check, callers still see an unconnected socket.
    return st == ConnectedState && !m_connected ? UnconnectedState : st;
}

AbstractError SameUserLocalSocket::lastError() const
{
    return m_rejection.isError() ? m_rejection : m_inner->lastError();
}

void SameUserLocalSocket::onInnerConnectedStateChanged(bool connected)
{
    if (!connected) {
        // A connection that was never announced, such as a rejected one, ends without a signal
        // too.
        if (!m_connected)
            return;
        m_connected = false;
        emit connectedStateChanged(false);
        return;
    }
    auto* device = qobject_cast<QLocalSocket*>(m_inner->ioDevice());
    // A device that is no QLocalSocket gives -1, which is refused like a foreign uid.
    const qint64 uid = device ? QtLocalServerPath::peerUid(device->socketDescriptor()) : -1;
    if (uid < 0 || uid != m_requiredUid) {
        // Stored before abort(), so a slot that runs during the abort already reads this reason
        // from lastError().
        m_rejection = AbstractError(1, "SameUserLocalSocket", OMX_SOURCE, "the server runs as another user");
        OMX_LOG_DEFAULT << "[SameUserLocalSocket]: WARNING: dropped a server of uid " << uid;
        m_inner->abort();
        emit errorOccurred(m_rejection);
        return;
    }
    // Set before the signals, so slots that ask isConnected() or state() get the new answer.
    m_connected = true;
    emit stateChanged(ConnectedState);
    emit connectedStateChanged(true);
}
