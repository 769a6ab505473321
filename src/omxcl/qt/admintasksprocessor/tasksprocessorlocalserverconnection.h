#pragma once

#include <QByteArray>
#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QString>

// One framed connection to or from the admin service: each message is a
// 4-byte big-endian length and that many bytes of UTF-8 text. Both ends wrap
// their socket in it.
class TasksProcessorLocalServerConnection : public QObject
{
    Q_OBJECT
public:
    // A longer frame closes the connection before its bytes are read.
    static constexpr quint32 maxMessageLength = 1024 * 1024;

    // The socket is not owned.
    explicit TasksProcessorLocalServerConnection(QLocalSocket* socket, QObject* parent = nullptr);

    bool isConnected() const;
    bool waitForConnected(int msecs);
    bool waitForBytesWritten(int msecs);
    // Blocks until a non-empty message came; empty when none came in time or
    // the connection closed. Each wait for bytes has its own limit.
    QString readMessage(int msecs);
    QLocalSocket* socket() const { return m_socket; }

signals:
    void connectionEstablished();
    void messageReceived(const QString& message);
    void connectionClosed();

public slots:
    void sendMessage(const QString& message);
    void onSocketConnected();
    void onSocketReadyRead();
    void onSocketDisconnected();

private:
    enum class FrameStep
    {
        NeedMore,
        Frame,
        Refused,
    };
    // Takes the next length or text from the socket's buffer.
    FrameStep readFrame(QByteArray& text);

    QPointer<QLocalSocket> m_socket;
    bool m_lengthRead = false;
    quint32 m_length = 0;
    bool m_syncReading = false;
};
