#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <unistd.h>

// Writes framed messages to a descriptor (standard output by default), from
// its own thread, whole and in the order the calls arrive there. A message
// whose framed content would exceed what browsers accept is never written:
// a browser closes the port on one, and every open task with it.
class ConsoleMessagesSender : public QObject
{
    Q_OBJECT
public:
    enum Flag : uint
    {
        AddCrLf = 0x1,
        DecimalLength = 0x2,
        UriEncode = 0x4,
        Base64Encode = 0x8
    };

    // The browsers' limit on one message from a host, counted after encoding.
    static constexpr qsizetype maxMessageBytes = 1024 * 1024;

    explicit ConsoleMessagesSender(int fd = STDOUT_FILENO, QObject* parent = nullptr);

public slots:
    void enableFlags(uint flags, bool enable);
    // A message too large for the browser is dropped.
    void sendMessage(const QString& msg);
    // An answer too large for the browser is replaced by tooLargeAnswer.
    void sendAnswer(const QString& msg, const QString& tooLargeAnswer);

private:
    QByteArray encode(const QString& msg) const;
    void writeFrame(const QByteArray& content);
    bool writeAll(const QByteArray& bytes);

    const int m_fd;
    uint m_flags = 0;
};
