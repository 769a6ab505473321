#pragma once

#include <QSslSocket>

#include "qtabstractsocketimpl.h"

// The socket interface over a QSslSocket that is encrypted from the start.
// Certificates and verification are configured by the owner beforehand.
class QtSslSocket : public QtAbstractSocketImpl
{
    Q_OBJECT
public:
    QtSslSocket(QSharedPointer<QSslSocket> socket, QObject* parent = nullptr);

    void connectToServer(const QtSocketAddress& address, QIODevice::OpenMode mode) override;
    QSslSocket* sslSocket() const { return m_sslSocket.data(); }

signals:
    void encrypted();

private:
    QSharedPointer<QSslSocket> m_sslSocket;
};
