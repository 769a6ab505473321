#pragma once

#include <QObject>
#include <QString>

class QLocalSocket;
class TasksProcessorLocalServerConnection;

// The client end of a framed connection to a tasks server on a local socket
// path. The server must run as the expected user: any other peer counts as
// not connected, so no message ever goes to it.
class TasksProcessorLocalClient : public QObject
{
    Q_OBJECT
public:
    explicit TasksProcessorLocalClient(const QString& serverName, QObject* parent = nullptr);

    QString serverName() const { return m_serverName; }
    // The uid the server runs as; 0 (the system's service) unless set.
    void setExpectedServerUid(qint64 uid) { m_expectedServerUid = uid; }
    qint64 expectedServerUid() const { return m_expectedServerUid; }

    bool isConnected() const;
    // The server was connected and runs as the expected user.
    bool isPeerVerified() const { return m_peerVerified; }
    bool waitForConnected(int msecs);
    bool waitForBytesWritten(int msecs);
    TasksProcessorLocalServerConnection* connection() const { return m_connection; }

signals:
    void connected();
    void disconnected();
    void messageReceived(const QString& message);

public slots:
    void connectToServer();
    void sendMessage(const QString& message);
    void onConnectionEstablished();
    virtual void onMessageReceived(const QString& message);
    void onConnectionClosed();

private slots:
    void onConnectionMessage(const QString& message);

private:
    // Checks the peer's uid once the socket is connected, before any frame.
    bool verifyPeer();

    QString m_serverName;
    qint64 m_expectedServerUid = 0;
    QLocalSocket* m_socket = nullptr;
    TasksProcessorLocalServerConnection* m_connection = nullptr;
    bool m_peerVerified = false;
    bool m_peerRefused = false;
};
