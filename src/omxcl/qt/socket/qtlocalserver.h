#pragma once

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QQueue>

#include "qtabstractserver.h"

// The server interface over a QLocalServer. Listens with user-only access in
// the runtime folder, never takes over a socket whose owner still runs, and
// hands out only connections whose peer runs as the allowed user.
class QtLocalServer : public QtAbstractServer
{
    Q_OBJECT
public:
    explicit QtLocalServer(QObject* parent = nullptr);
    ~QtLocalServer() override;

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

    // The uid a peer must run as; the current user by default.
    void setAllowedPeerUid(qint64 uid);

private slots:
    void onQtNewConnection();

private:
    QLocalServer* m_server;
    QQueue<QPointer<QLocalSocket>> m_ready;
    qint64 m_allowedUid;
    AbstractError m_ownError;
};
