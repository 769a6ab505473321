/*
 * Reads one framed message per pass: receive() takes a length, then the content, queues the next
 * start() and emits the decoded text. Because each pass goes through the event loop, posted flag
 * changes and messageHandled() calls run between messages. These slots post themselves to the
 * receiver's thread, so the flags and counters need no lock; stop() alone acts directly from
 * outside, through an atomic flag and a pipe.
 */
#include "consolemessagesreceiver.h"

#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>

#include "consolemessagecodec.h"

namespace {
constexpr size_t receiverChunkBytes = 64 * 1024;
}

ConsoleMessagesReceiver::ConsoleMessagesReceiver(int fd, QObject* parent) : QObject(parent), m_fd(fd)
{
    // Without a pipe both ends stay -1: readSome() then polls the input alone, and stop() is
    // noticed through m_stopped only.
    if (::pipe2(m_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        m_stopPipe[0] = m_stopPipe[1] = -1;
}

ConsoleMessagesReceiver::~ConsoleMessagesReceiver()
{
    for (int& end : m_stopPipe) {
        if (end >= 0)
            ::close(end);
    }
}

void ConsoleMessagesReceiver::stop()
{
    // The flag is set before the byte is written, so a reader woken by the pipe already finds it;
    // repeated calls do nothing.
    if (m_stopped.exchange(true))
        return;
    if (m_stopPipe[1] >= 0) {
        const char byte = 1;
        while (::write(m_stopPipe[1], &byte, 1) < 0 && errno == EINTR) {
        }
    }
}

void ConsoleMessagesReceiver::start()
{
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, "start", Qt::QueuedConnection);
        return;
    }
    m_running = true;
    receive();
}

// Runs on the receiver's thread, so a change never falls in the middle of a message but applies
// from the next read that follows it in the event queue.
void ConsoleMessagesReceiver::enableFlags(uint flags, bool enable)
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

void ConsoleMessagesReceiver::messageHandled()
{
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, "messageHandled", Qt::QueuedConnection);
        return;
    }
    // Without a limit nothing is counted, so the guard keeps the counter from going below zero.
    if (m_unhandled > 0)
        --m_unhandled;
    // Resumes a paused reader. With limit 2 it pauses at two unhandled messages; one call brings
    // the count to 1 and reading goes on.
    if (m_waitingForConsumer && m_unhandled < m_unhandledLimit) {
        m_waitingForConsumer = false;
        if (m_running)
            receive();
    }
}

void ConsoleMessagesReceiver::receive()
{
    // A start() queued before stop() may still arrive and set m_running again, so it is cleared
    // here.
    if (m_stopped) {
        m_running = false;
        return;
    }
    // Stays 0 when the input ends before a full length was read, which is how the End case tells a
    // finished stream from a cut message.
    quint64 length = 0;
    ReadResult result = readLength(length);
    QByteArray content;
    if (result == ReadResult::Ok)
        result = readContent(length, content);
    switch (result) {
    case ReadResult::Ok:
        // Re-armed before the message leaves: a flag change that the message
        // causes is queued behind the next read.
        if (m_unhandledLimit > 0)
            ++m_unhandled;
        if (m_running) {
            if (m_unhandledLimit <= 0 || m_unhandled < m_unhandledLimit)
                QMetaObject::invokeMethod(this, "start", Qt::QueuedConnection);
            else
                m_waitingForConsumer = true;
        }
        // Base64 wins when both flags are set. Content that cannot be decoded is still emitted, as
        // an empty message, so the consumer's count of messages stays right.
        if (m_flags & Base64Decode)
            content = ConsoleMessageCodec::base64Decode(content);
        else if (m_flags & UriDecode)
            content = ConsoleMessageCodec::uriDecode(content);
        emit gotMessage(QString::fromUtf8(content));
        return;
    case ReadResult::Invalid:
        emit gotInvalidMessageLength();
        endReading(true);
        return;
    case ReadResult::End:
        // Input ended: before a length (finished), or inside a message,
        // which is dropped; the next length read then ends.
        if (length != 0 && m_running) {
            QMetaObject::invokeMethod(this, "start", Qt::QueuedConnection);
            return;
        }
        endReading(true);
        return;
    case ReadResult::Stopped:
        endReading(false);
        return;
    }
}

// A stop ends silently; the end of input and an invalid length are announced.
void ConsoleMessagesReceiver::endReading(bool announce)
{
    m_running = false;
    if (announce)
        emit finished();
}

ConsoleMessagesReceiver::ReadResult ConsoleMessagesReceiver::readSome(char* buffer, size_t size, size_t& got)
{
    got = 0;
    for (;;) {
        if (m_stopped)
            return ReadResult::Stopped;
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
        // With a count of 1 the second entry is not polled and its revents stays 0, so the test
        // below remains valid.
        const int ready = ::poll(fds, m_stopPipe[0] >= 0 ? 2 : 1, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return ReadResult::End;
        }
        if (m_stopped || (fds[1].revents & POLLIN))
            return ReadResult::Stopped;
        // Hang-up and error flags also count as ready: the read() that follows then returns the
        // remaining data or the end.
        if (fds[0].revents == 0)
            continue;
        // May return fewer bytes than asked for, so callers that need more must loop.
        const ssize_t n = ::read(m_fd, buffer, size);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return ReadResult::End;
        got = size_t(n);
        return ReadResult::Ok;
    }
}

ConsoleMessagesReceiver::ReadResult ConsoleMessagesReceiver::readLength(quint64& length)
{
    return (m_flags & DecimalLength) ? readDecimalLength(length) : readBinaryLength(length);
}

ConsoleMessagesReceiver::ReadResult ConsoleMessagesReceiver::readBinaryLength(quint64& length)
{
    unsigned char bytes[4];
    size_t have = 0;
    while (have < sizeof bytes) {
        size_t got = 0;
        // Asks only for the bytes still missing, since a pipe may deliver the prefix in pieces.
        const ReadResult r = readSome(reinterpret_cast<char*>(bytes) + have, sizeof bytes - have, got);
        if (r != ReadResult::Ok)
            return r;
        have += got;
    }
    // Least significant byte first: 05 01 00 00 is 5 + 256 = 261. Zero is valid here and gives an
    // empty message.
    length = quint64(bytes[0]) | quint64(bytes[1]) << 8 | quint64(bytes[2]) << 16 | quint64(bytes[3]) << 24;
    return length > maxMessageLength ? ReadResult::Invalid : ReadResult::Ok;
}

ConsoleMessagesReceiver::ReadResult ConsoleMessagesReceiver::readDecimalLength(quint64& length)
{
    QByteArray field;
    for (;;) {
        // One byte at a time, because a longer read would swallow the start of the content and
        // there is no buffer to hand it back from.
        char c = 0;
        size_t got = 0;
        const ReadResult r = readSome(&c, 1, got);
        if (r == ReadResult::Stopped)
            return r;
        // The end of input closes the field like a blank does; the digits read so far are still
        // evaluated.
        if (r == ReadResult::End)
            break;
        if (c == ' ')
            break;
        if (field.size() >= maxDecimalLengthBytes)
            return ReadResult::Invalid;
        field.append(c);
    }
    // Read as atoi reads: leading white space, an optional sign, the digits.
    qsizetype i = 0;
    while (i < field.size() && (field[i] == '\t' || field[i] == '\n' || field[i] == '\v' || field[i] == '\f'
                                || field[i] == '\r'))
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-'))
        negative = field[i++] == '-';
    quint64 value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
        value = value * 10 + quint64(field[i] - '0');
        // Checked after each digit, so value is at most 16777216 before the next multiplication
        // and cannot overflow.
        if (value > maxMessageLength)
            return ReadResult::Invalid;
    }
    // Zero, or a field without digits, ends the reading. This test comes before the sign, so "-0"
    // ends it as well, while "-5" is invalid.
    if (value == 0)
        return ReadResult::End;
    if (negative)
        return ReadResult::Invalid;
    length = value;
    return ReadResult::Ok;
}

ConsoleMessagesReceiver::ReadResult ConsoleMessagesReceiver::readContent(quint64 length, QByteArray& content)
{
    // Grown as the bytes arrive, never sized from the declared length.
    while (quint64(content.size()) < length) {
        const size_t want = size_t(std::min<quint64>(length - quint64(content.size()), receiverChunkBytes));
        const qsizetype old = content.size();
        content.resize(old + qsizetype(want));
        size_t got = 0;
        const ReadResult r = readSome(content.data() + old, want, got);
        // Cuts off the part that was not filled. A length of 100000 asks for 65536 bytes first,
        // then for whatever is still missing.
        content.resize(old + qsizetype(got));
        if (r != ReadResult::Ok)
            return r;
    }
    return ReadResult::Ok;
}
