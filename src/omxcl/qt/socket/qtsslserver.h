/*
 * Declares a server that keeps running handshakes apart from connections ready for use. m_pending
 * maps a socket to the clock time at which its tracking began; m_ready holds the encrypted ones in
 * the order they finished. The consumer waits for newConnection and then takes sockets with
 * nextPendingConnection.
 */
#pragma once

#include <QHash>
#include <QList>
#include <QSslError>
#include <QSslSocket>
#include <QTimer>
#include <functional>

#include "qtabstractserver.h"
#include "qtsteadyclock.h"

class QtSslServerPrivateBase;

// The TLS server: a connection is offered to the consumer only once its
// handshake has finished; lost, refused or stalled handshakes are dropped.
class QtSslServer : public QtAbstractServer
{
    Q_OBJECT
public:
    using SocketFactory = std::function<QSslSocket*()>;
    using SslErrorsAcceptor = std::function<bool(QSslSocket*, const QList<QSslError>&)>;

    static constexpr int staleCheckIntervalMs = 20000;
    // Checked once per sweep, so a stalled handshake is dropped at an age between about 60 and 80
    // seconds.
    static constexpr qint64 staleAfterMs = 60000;

    QtSslServer(SocketFactory factory, SslErrorsAcceptor acceptor, QObject* parent = nullptr);
    ~QtSslServer() override;

    bool listen(const QtSocketAddress& address) override;
    void close() override;
    bool hasPendingConnections() const override;
    SocketPtr nextPendingConnection() override;
    AbstractError serverError() const override;
    QString errorString() const override;
    bool isListening() const override;
    QtSocketAddress serverAddress() const override;
    quint16 serverPort() const override;
    void setProxy(const QNetworkProxy& proxy) override;

    // For tests: the clock behind the handshake ages.
    void setClock(QtSteadyClock::Source clock);
    // Sockets that are encrypted but not yet taken are not counted here.
    int pendingHandshakes() const { return int(m_pending.size()); }

private slots:
    void onBaseNewConnection();
    void onPendingSocketEncrypted();
    void onPendingSocketSslErrors(const QList<QSslError>& errors);
    void onPendingSocketDisconnected();
    void onPendingSocketErrorOccurred(QAbstractSocket::SocketError error);
    void removeStaleSockets();

private:
    void startTracking(QSslSocket* s);
    void stopTracking(QSslSocket* s);
    void dropPending(QSslSocket* s);

    SocketFactory m_factory;
    SslErrorsAcceptor m_acceptor;
    // A child of this server and the parent of the sockets in both containers, so they are
    // destroyed along with it.
    QtSslServerPrivateBase* m_base;
    QHash<QSslSocket*, qint64> m_pending;
    QList<QSslSocket*> m_ready;
    QTimer* m_staleTimer;
    // Start times and ages must come from the same clock, so replace it before connections arrive.
    QtSteadyClock::Source m_clock = QtSteadyClock::system();
};
