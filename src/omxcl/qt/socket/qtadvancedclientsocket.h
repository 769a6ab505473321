#pragma once

#include "qtabstractserver.h"
#include "qtabstractsocket.h"

// A client socket that reaches its peer directly, or listens on a server of
// its own and takes the connection the peer makes back (a reverse connection).
class QtAdvancedClientSocket : public QtAbstractSocket
{
    Q_OBJECT
public:
    enum Mode
    {
        DirectConnection = 0,
        ReverseConnection = 1
    };

    using SocketPtr = QtDeleteLater::Unique<QtAbstractSocket>;
    using ServerPtr = QtDeleteLater::Unique<QtAbstractServer>;

    QtAdvancedClientSocket(SocketPtr directSocket, ServerPtr ownServer, QObject* parent = nullptr);
    ~QtAdvancedClientSocket() override;

    Mode mode() const { return m_mode; }
    bool listen(const QtSocketAddress& address);
    quint16 serverPort() const;

    void connectToServer(const QtSocketAddress& address, QIODevice::OpenMode mode) override;
    void disconnectFromServer() override;
    void abort() override;
    QIODevice* ioDevice() const override;
    bool isConnected() const override;
    SocketState state() const override;
    AbstractError lastError() const override;

signals:
    void modeChanged();

private slots:
    void onClientServerNewConnection();

private:
    QtAbstractSocket* current() const;
    void relay(QtAbstractSocket* s);
    void unrelay(QtAbstractSocket* s);
    void setMode(Mode mode);

    SocketPtr m_direct;
    ServerPtr m_server;
    Mode m_mode = DirectConnection;
    SocketPtr m_reverse;
};
