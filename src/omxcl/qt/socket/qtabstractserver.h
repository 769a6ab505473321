#pragma once

#include <QNetworkProxy>
#include <QObject>

#include "app/qt/abstracterror.h"
#include "qtabstractsocket.h"
#include "qtdeletelater.h"
#include "qtsocketaddress.h"

// The one face of every server of the transport. A connection with a set-up
// phase is announced by gotConnection() and ends in exactly one newConnection()
// or gotConnectionInitFailure(); consumers only ever take ready sockets.
class QtAbstractServer : public QObject
{
    Q_OBJECT
public:
    using SocketPtr = QtDeleteLater::Unique<QtAbstractSocket>;

    explicit QtAbstractServer(QObject* parent = nullptr);

    virtual bool listen(const QtSocketAddress& address) = 0;
    virtual void close() = 0;
    virtual bool hasPendingConnections() const = 0;
    virtual SocketPtr nextPendingConnection() = 0;
    virtual AbstractError serverError() const = 0;
    virtual QString errorString() const = 0;
    virtual bool isListening() const = 0;
    virtual QtSocketAddress serverAddress() const = 0;
    virtual quint16 serverPort() const = 0;
    virtual void setProxy(const QNetworkProxy& proxy) = 0;

signals:
    void gotConnection();
    void gotConnectionInitFailure();
    void newConnection();
    void newConnectionGotFromPending(QtAbstractSocket* socket);
    void closed();
};
