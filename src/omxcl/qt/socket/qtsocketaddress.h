#pragma once

#include <QHostAddress>
#include <QMetaType>
#include <QString>

// Where a socket connects or a server listens.
class QtSocketAddress
{
public:
    enum Type
    {
        LocalServerName = 0,
        SocketDescriptor = 1,
        HostAddress = 2,
        HostName = 3
    };

    // The empty address of a holder that has none yet.
    QtSocketAddress();
    explicit QtSocketAddress(const QString& localServerName);
    QtSocketAddress(const QHostAddress& address, quint16 port);
    QtSocketAddress(const QString& host, quint16 port, const QString& sslPeerName);

    static QtSocketAddress fromDescriptor(qintptr descriptor);

    bool isEmpty() const;

    int m_type = HostAddress;
    QString m_name;
    qintptr m_descriptor = 0;
    QHostAddress m_address;
    QString m_host;
    quint16 m_port = 0;
    QString m_sslPeerName;
};

Q_DECLARE_METATYPE(QtSocketAddress)
