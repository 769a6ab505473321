#pragma once

#include <QSslSocket>
#include <QTcpServer>
#include <functional>

// The TCP server under the TLS server: every accepted descriptor becomes a
// QSslSocket made by the owner's factory.
class QtSslServerPrivateBase : public QTcpServer
{
    Q_OBJECT
public:
    using SocketFactory = std::function<QSslSocket*()>;

    QtSslServerPrivateBase(SocketFactory factory, QObject* parent = nullptr);

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    SocketFactory m_factory;
};
