/*
 * Encodes a text, checks its size and writes it as one frame: a length, the content and, if
 * switched on, a line end. The public slots post themselves to the sender's thread when called
 * from another one, so the flags need no lock and frames do not mix. sendMessage() and
 * sendAnswer() differ only in what happens to oversized content.
 */
#include "consolemessagessender.h"

#include <QThread>
#include <cerrno>

#include "consolemessagecodec.h"
#include "qtapplogstream.h"

ConsoleMessagesSender::ConsoleMessagesSender(int fd, QObject* parent) : QObject(parent), m_fd(fd)
{
}

void ConsoleMessagesSender::enableFlags(uint flags, bool enable)
{
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, "enableFlags", Qt::QueuedConnection, Q_ARG(uint, flags), Q_ARG(bool, enable));
        return;
    }
    if (enable)
        m_flags |= flags;
    else
        m_flags &= ~flags;
}

void ConsoleMessagesSender::sendMessage(const QString& msg)
{
    if (thread() != QThread::currentThread()) {
        // The lambda holds its own copy of the text, since the caller's reference may be gone by
        // the time it runs.
        QMetaObject::invokeMethod(this, [this, msg] { sendMessage(msg); }, Qt::QueuedConnection);
        return;
    }
    const QByteArray content = encode(msg);
    // Encoding can push a text over the limit: 800000 bytes become 1066668 in base64, more than
    // 1048576.
    if (content.size() > maxMessageBytes) {
        OMX_LOG_DEFAULT << "[ConsoleMessagesSender]: dropped a message of " << content.size() << " bytes";
        return;
    }
    writeFrame(content);
}

void ConsoleMessagesSender::sendAnswer(const QString& msg, const QString& tooLargeAnswer)
{
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(
            this, [this, msg, tooLargeAnswer] { sendAnswer(msg, tooLargeAnswer); }, Qt::QueuedConnection);
        return;
    }
    const QByteArray content = encode(msg);
    if (content.size() > maxMessageBytes) {
        OMX_LOG_DEFAULT << "[ConsoleMessagesSender]: replaced an answer of" << content.size() << "bytes";
        // Already on the right thread, so this writes at once and the replacement keeps the
        // answer's place in the order. It passes the same size check and is dropped if it is too
        // large itself.
        sendMessage(tooLargeAnswer);
        return;
    }
    writeFrame(content);
}

QByteArray ConsoleMessagesSender::encode(const QString& msg) const
{
    const QByteArray bytes = msg.toUtf8();
    // Base64 takes precedence when both encodings are on.
    if (m_flags & Base64Encode)
        return ConsoleMessageCodec::base64Encode(bytes);
    if (m_flags & UriEncode)
        return ConsoleMessageCodec::uriEncode(bytes);
    return bytes;
}

void ConsoleMessagesSender::writeFrame(const QByteArray& content)
{
    // Counts the encoded content only, not the line end added below. Both callers have checked the
    // size, so it fits 32 bits.
    const quint32 length = quint32(content.size());
    QByteArray frame;
    if (m_flags & DecimalLength) {
        frame = QByteArray::number(length) + ' ';
    } else {
        frame.resize(4);
        // Low byte first: 261 is written as 05 01 00 00.
        for (int i = 0; i < 4; ++i)
            frame[i] = char((length >> (8 * i)) & 0xff);
    }
    // One write per message where the pipe allows: the frame stays whole.
    frame += content;
    if (m_flags & AddCrLf)
        frame += "\r\n";
    if (!writeAll(frame))
        OMX_LOG_DEFAULT << "ASSERTION FAILED: writeAll(frame), " OMX_SOURCE;
}

bool ConsoleMessagesSender::writeAll(const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // A pipe may accept only part of the frame, so the loop goes on from the first unwritten
        // byte.
        const ssize_t n = ::write(m_fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}
