#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QSslSocket>

class AppRcPeerIdentityKeeper;

// Gives the outgoing remote-control sockets a new identity when it changes;
// it takes effect at a socket's next handshake.
class AppRcPeerSslSocketsIdentityManager : public QObject
{
    Q_OBJECT
public:
    explicit AppRcPeerSslSocketsIdentityManager(QSharedPointer<AppRcPeerIdentityKeeper> keeper,
                                                QObject* parent = nullptr);

    void addSocket(QPointer<QSslSocket> socket);
    int socketsCount() const { return int(m_sockets.size()); }

private slots:
    void onIdentityChanged();

private:
    QSharedPointer<AppRcPeerIdentityKeeper> m_keeper;
    QList<QPointer<QSslSocket>> m_sockets;
};
