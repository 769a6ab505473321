#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <unistd.h>

// Reads the browser's framed messages from a descriptor (standard input by
// default), one per turn of its thread's event loop. Each read first polls
// the descriptor and a stop pipe, so stop() ends a blocked read from any
// thread without closing or terminating anything.
class ConsoleMessagesReceiver : public QObject
{
    Q_OBJECT
public:
    enum Flag : uint
    {
        UriDecode = 0x1,
        Base64Decode = 0x2,
        DecimalLength = 0x4
    };

    // Browsers send hosts more than 1 MiB; what the host passes on crosses
    // LxIpc, whose frames stop at 64 MiB.
    static constexpr quint64 maxMessageLength = 16 * 1024 * 1024;
    // A decimal length field this long without its blank is not a length.
    static constexpr int maxDecimalLengthBytes = 32;

    explicit ConsoleMessagesReceiver(int fd = STDIN_FILENO, QObject* parent = nullptr);
    ~ConsoleMessagesReceiver() override;

    // Thread-safe and final: wakes a blocked read; nothing more is read or emitted.
    void stop();
    // With a limit, a read starts only while fewer messages than that wait
    // for messageHandled(): the reader stays one message ahead of its
    // consumer (limit 2), so a flag change that a message causes applies
    // from the second message after it however fast the input arrives, and
    // a flooding browser cannot fill the consumer's queue. 0: no limit.
    // Set before the receiver moves to its thread.
    void setUnhandledMessagesLimit(int limit) { m_unhandledLimit = limit; }

signals:
    void gotMessage(QString msg);
    // A length beyond the bound, a negative one or a runaway decimal field;
    // finished() follows at once.
    void gotInvalidMessageLength();
    void finished();

public slots:
    void start();
    void enableFlags(uint flags, bool enable);
    // The consumer is done with one message.
    void messageHandled();

protected slots:
    void receive();

private:
    enum class ReadResult
    {
        Ok,
        End,
        Invalid,
        Stopped
    };

    ReadResult readSome(char* buffer, size_t size, size_t& got);
    ReadResult readLength(quint64& length);
    ReadResult readBinaryLength(quint64& length);
    ReadResult readDecimalLength(quint64& length);
    ReadResult readContent(quint64 length, QByteArray& content);
    void endReading(bool announce);

    const int m_fd;
    int m_stopPipe[2] = {-1, -1};
    std::atomic<bool> m_stopped{false};
    bool m_running = false;
    uint m_flags = 0;
    int m_unhandledLimit = 0;
    int m_unhandled = 0;
    bool m_waitingForConsumer = false;
};
