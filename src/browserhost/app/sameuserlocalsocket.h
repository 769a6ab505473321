#pragma once

#include <QSharedPointer>

#include "qtabstractsocket.h"

class QtLocalSocket;

// A local socket that accepts only a server run by this user: whoever holds
// the name would otherwise get the browser's downloads and cookies. A server
// of another uid is dropped before anyone hears of the connection, so the
// keeper simply tries again.
class SameUserLocalSocket : public QtAbstractSocket
{
    Q_OBJECT
public:
    explicit SameUserLocalSocket(QObject* parent = nullptr);
    ~SameUserLocalSocket() override;

    void connectToServer(const QtSocketAddress& address, QIODevice::OpenMode mode) override;
    void disconnectFromServer() override;
    void abort() override;
    QIODevice* ioDevice() const override;
    bool isConnected() const override;
    SocketState state() const override;
    AbstractError lastError() const override;

    // The uid a server must run as; the process's own unless a test sets it.
    void setRequiredUid(qint64 uid) { m_requiredUid = uid; }

private slots:
    void onInnerConnectedStateChanged(bool connected);

private:
    QSharedPointer<QtLocalSocket> m_inner;
    qint64 m_requiredUid;
    bool m_connected = false;
    AbstractError m_rejection;
};
