#pragma once

#include <QSet>
#include <QSharedPointer>

#include "qtabstractserver.h"

// Answers whether a server has any connection at all: ready, being set up, or
// taken and still alive.
class QtAbstractServerState : public QObject
{
    Q_OBJECT
public:
    QtAbstractServerState(QSharedPointer<QtAbstractServer> server, QObject* parent = nullptr);

    bool hasConnections() const;

signals:
    void hasConnectionsChanged();

private slots:
    void onGotConnection();
    void onGotConnectionInitFailure();
    void onNewConnectionGotFromPending(QtAbstractSocket* socket);
    void onSocketConnectedStateChanged(bool isConnected);
    void onSocketError(AbstractError err);
    void onSocketDestroyed(QObject* s);
    void onSocketDead(QObject* socket);

private:
    template <class F>
    void change(F&& f);

    QSharedPointer<QtAbstractServer> m_server;
    qint64 m_settingUp = 0;
    QSet<QObject*> m_live;
};
