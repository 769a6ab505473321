#pragma once

#include <QList>
#include <QSharedPointer>

#include "app/qt/qttoggleswitchobject.h"
#include "qtabstractlxipcpart.h"
#include "qtabstractserver.h"
#include "qtabstractsocketlxipc.h"
#include "qtlxipcconnectionkeepalive.h"
#include "qtsteadyclock.h"

// Serves every connection a socket server accepts: asks the subclass for the
// connection's root part, builds the message socket and, when configured, a
// keep-alive, and forgets the connection when its socket disconnects.
class QtAbstractServerLxIpc : public QObject
{
    Q_OBJECT
public:
    struct Connection
    {
        QSharedPointer<QtAbstractSocketLxIpc> socket;
        QSharedPointer<QtLxIpcConnectionKeepAlive> keepAlive;
    };

    QtAbstractServerLxIpc(QSharedPointer<QtAbstractServer> server, int headerMode, bool cbor, bool keepAlive,
                          QObject* parent = nullptr);

    void addReverseConnection(QtAbstractServer::SocketPtr socket);
    void closeAllConnections(bool abort);
    bool hasConnections() const { return !m_connections.isEmpty(); }
    const QList<Connection>& connections() const { return m_connections; }
    QSharedPointer<QtAbstractServer> server() const { return m_server; }

    // For tests: the clock given to every new connection's keep-alive.
    void setKeepAliveClock(QtSteadyClock::Source clock);

signals:
    void allConnectionsClosed();

public slots:
    void onNewConnection();
    void onSocketConnectedStateChanged(bool isConnected);

protected:
    virtual QSharedPointer<QtAbstractLxIpcPart> createProcessor(QSharedPointer<QtAbstractSocket> socket,
                                                                QSharedPointer<QtToggleSwitchObject> notResponding) = 0;
    virtual void onConnectionClosed(QSharedPointer<QtAbstractSocketLxIpc> connection);

private:
    void serve(QtAbstractServer::SocketPtr socket);
    void forget(const QObject* socket);

    QSharedPointer<QtAbstractServer> m_server;
    int m_headerMode;
    bool m_cbor;
    bool m_keepAlive;
    QList<Connection> m_connections;
    QtSteadyClock::Source m_keepAliveClock;
};
