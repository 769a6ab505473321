/*
 * Declares the adapter that lets code written for QtAbstractSocket use a QAbstractSocket, which it
 * shares with other holders of the pointer.
 */
#pragma once

#include <QAbstractSocket>
#include <QSharedPointer>

#include "qtabstractsocket.h"

// The socket interface over a Qt QAbstractSocket (a TCP or TLS socket).
class QtAbstractSocketImpl : public QtAbstractSocket
{
    Q_OBJECT
public:
    QtAbstractSocketImpl(QSharedPointer<QAbstractSocket> socket, QObject* parent = nullptr);
    ~QtAbstractSocketImpl() override;

    void connectToServer(const QtSocketAddress& address, QIODevice::OpenMode mode) override;
    void disconnectFromServer() override;
    void abort() override;
    QIODevice* ioDevice() const override;
    bool isConnected() const override;
    SocketState state() const override;
    AbstractError lastError() const override;

    // Usable without an instance; a value outside 0 to 6 comes back as SocketState(-1).
    static SocketState mapState(QAbstractSocket::SocketState state);

protected:
    QSharedPointer<QAbstractSocket> m_socket;
    // Follows the connected() and disconnected() signals, after a first reading in the
    // constructor; isConnected() returns this and does not ask the socket.
    bool m_connected = false;

private slots:
    void onError(QAbstractSocket::SocketError socketError);
    void onSocketConnected();
    void onSocketDisconnected();
    void onSocketDestroyed();
    void onSocketStateChanged(QAbstractSocket::SocketState state);
};
