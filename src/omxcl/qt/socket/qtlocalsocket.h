#pragma once

#include <QLocalSocket>
#include <QSharedPointer>

#include "qtabstractsocket.h"

// The socket interface over a QLocalSocket. Relative server names live in the
// user's runtime folder (see QtLocalServerPath).
class QtLocalSocket : public QtAbstractSocket
{
    Q_OBJECT
public:
    // A null socket makes the object create and own its own.
    explicit QtLocalSocket(QSharedPointer<QLocalSocket> socket = {}, QObject* parent = nullptr);
    ~QtLocalSocket() override;

    void connectToServer(const QtSocketAddress& address, QIODevice::OpenMode mode) override;
    void disconnectFromServer() override;
    void abort() override;
    QIODevice* ioDevice() const override;
    bool isConnected() const override;
    SocketState state() const override;
    AbstractError lastError() const override;

    static AbstractError localSocketError(int qtError, const QString& errorString, const char* source);
    static SocketState mapState(QLocalSocket::LocalSocketState state);

private slots:
    void onError(QLocalSocket::LocalSocketError socketError);
    void onSocketConnected();
    void onSocketDisconnected();
    void onSocketDestroyed();
    void onSocketStateChanged(QLocalSocket::LocalSocketState socketState);

private:
    QSharedPointer<QLocalSocket> m_socket;
    bool m_connected = false;
};
