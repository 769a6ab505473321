/*
 * Turns a local socket's byte stream into whole messages and back. readFrame() alternates between
 * reading a length and reading a text, and keeps its place in m_lengthRead and m_length, so a
 * frame may arrive in pieces over several calls. Its frames go out either through
 * onSocketReadyRead(), which emits them, or through the blocking readMessage(), which returns one;
 * m_syncReading keeps the first from taking what the second waits for.
 */
#include "qt/admintasksprocessor/tasksprocessorlocalserverconnection.h"

#include <QDataStream>
#include <QLocalSocket>

#include "qtapplogstream.h"

TasksProcessorLocalServerConnection::TasksProcessorLocalServerConnection(QLocalSocket* socket, QObject* parent)
    : QObject(parent), m_socket(socket)
{
    // A null socket is allowed: the object then counts as not connected, drops what is sent and
    // reads nothing.
    if (!socket)
        return;
    connect(socket, &QLocalSocket::connected, this, &TasksProcessorLocalServerConnection::onSocketConnected);
    connect(socket, &QLocalSocket::readyRead, this, &TasksProcessorLocalServerConnection::onSocketReadyRead);
    connect(socket, &QLocalSocket::disconnected, this, &TasksProcessorLocalServerConnection::onSocketDisconnected);
}

bool TasksProcessorLocalServerConnection::isConnected() const
{
    return m_socket && m_socket->state() == QLocalSocket::ConnectedState;
}

bool TasksProcessorLocalServerConnection::waitForConnected(int msecs)
{
    return m_socket && m_socket->waitForConnected(msecs);
}

bool TasksProcessorLocalServerConnection::waitForBytesWritten(int msecs)
{
    return m_socket && m_socket->waitForBytesWritten(msecs);
}

void TasksProcessorLocalServerConnection::sendMessage(const QString& message)
{
    if (!m_socket)
        return;
    // The length counts UTF-8 bytes, not characters: "é" is one character but is sent as length 2
    // followed by two bytes.
    const QByteArray text = message.toUtf8();
    QByteArray frame;
    QDataStream out(&frame, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_12);
    out << qint32(text.size());
    frame.append(text);
    m_socket->write(frame);
}

void TasksProcessorLocalServerConnection::onSocketConnected()
{
    emit connectionEstablished();
}

void TasksProcessorLocalServerConnection::onSocketDisconnected()
{
    emit connectionClosed();
}

TasksProcessorLocalServerConnection::FrameStep TasksProcessorLocalServerConnection::readFrame(QByteArray& text)
{
    // Goes round twice at most. For "hi" the first round needs 4 bytes and reads the length 2, and
    // the second needs 2 bytes and returns the text. A length of 0 needs nothing more and gives an
    // empty frame at once.
    for (;;) {
        if (!m_socket)
            return FrameStep::Refused;
        const qint64 needed = m_lengthRead ? qint64(m_length) : 4;
        if (m_socket->bytesAvailable() < needed)
            return FrameStep::NeedMore;
        if (m_lengthRead) {
            text = m_socket->read(needed);
            m_lengthRead = false;
            return FrameStep::Frame;
        }
        QDataStream in(m_socket->read(4));
        in.setVersion(QDataStream::Qt_5_12);
        qint32 length = 0;
        in >> length;
        // Made unsigned so that one test covers negative lengths too: -1 becomes 4294967295, far
        // over the limit of 1048576.
        m_length = quint32(length);
        if (m_length > maxMessageLength) {
            // Taken as sent, the length would decide what we allocate.
            OMX_LOG_DEFAULT << "[TasksProcessorLocalServerConnection]: closing: a frame of " << m_length
                            << " bytes is over the limit of " << maxMessageLength;
            m_socket->abort();
            return FrameStep::Refused;
        }
        m_lengthRead = true;
    }
}

void TasksProcessorLocalServerConnection::onSocketReadyRead()
{
    // waitForReadyRead() emits readyRead, so this slot also runs inside readMessage() and must
    // leave the bytes to it.
    if (m_syncReading)
        return;
    // A receiver of messageReceived may delete this object, so the loop checks that it still
    // exists before it touches a member again.
    QPointer<TasksProcessorLocalServerConnection> self(this);
    QByteArray bytes;
    // One readyRead can stand for several frames, so the buffer is emptied of every complete one.
    while (self && readFrame(bytes) == FrameStep::Frame) {
        // An empty frame carries nothing; the frames after it still count.
        if (!bytes.isEmpty())
            emit messageReceived(QString::fromUtf8(bytes));
    }
}

QString TasksProcessorLocalServerConnection::readMessage(int msecs)
{
    if (!m_socket)
        return QString();
    m_syncReading = true;
    QString message;
    QByteArray bytes;
    for (;;) {
        const FrameStep step = readFrame(bytes);
        if (step == FrameStep::Refused)
            break;
        if (step == FrameStep::Frame) {
            if (bytes.isEmpty())
                continue;
            message = QString::fromUtf8(bytes);
            break;
        }
        // On a timeout a length that was already read stays in m_length, so the next read goes on
        // with the same frame.
        if (!m_socket || !m_socket->waitForReadyRead(msecs))
            break;
    }
    // Frames still in the buffer are not emitted here; they wait for the next readMessage() or
    // readyRead.
    m_syncReading = false;
    return message;
}
