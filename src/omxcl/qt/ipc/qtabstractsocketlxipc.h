#pragma once

#include <QSharedPointer>
#include <QVariantHash>

#include "app/qt/abstracterror.h"
#include "qtabstractlxipcpart.h"
#include "qtabstractsocket.h"

class QtAbstractSocketBasicIpc;

// One connection end: joins a socket to a root part, one key/value message per
// byte message. An empty byte message is a keep-alive and never a map.
class QtAbstractSocketLxIpc : public QObject
{
    Q_OBJECT
public:
    // Until every gate of the root part is open the peer has not proved
    // itself: its messages may only be as large as a handshake or a password.
    static constexpr qint64 maxMessageSize = 64 * 1024 * 1024;
    static constexpr qint64 maxUntrustedMessageSize = 64 * 1024;

    QtAbstractSocketLxIpc(QSharedPointer<QtAbstractSocket> socket, QSharedPointer<QtAbstractLxIpcPart> rootPart,
                          int headerMode, bool cbor, QObject* parent = nullptr);

    QSharedPointer<QtAbstractSocket> socket() const { return m_socket; }
    QSharedPointer<QtAbstractLxIpcPart> rootPart() const { return m_root; }

    // The limit once the peer has proved itself, for connections that carry
    // larger messages (an engine's snapshot of all its records).
    void setTrustedMessageSizeLimit(qint64 bytes) { m_trustedLimit = bytes; }

    static QByteArray encode(const QVariantHash& hash, bool cbor);

signals:
    void fatalError(AbstractError error);
    void gotKeepAliveMessage();

public slots:
    void sendKeepAliveMessage();
    void send(QVariantHash hash);
    void onReceived(const QByteArray& data);

private:
    QSharedPointer<QtAbstractSocket> m_socket;
    QSharedPointer<QtAbstractLxIpcPart> m_root;
    bool m_cbor;
    // Set by a message that does not decode: what follows it on the dropped
    // connection is not read. A new connection clears it.
    bool m_dropped = false;
    qint64 m_trustedLimit = maxMessageSize;
    QtAbstractSocketBasicIpc* m_framing;
};
