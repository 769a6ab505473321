#pragma once

#include <QByteArray>
#include <QString>
#include <QtEndian>

// Numbers big-endian, texts as UTF-16 and byte arrays with their byte count,
// as QDataStream writes them, appended straight to a block of bytes: a stream
// over a buffer took a device call for every value.
class QtDataStreamBytes
{
public:
    static constexpr quint32 NullLength = 0xFFFFFFFFu;

    explicit QtDataStreamBytes(QByteArray& out) : m_out(out) {}

    template <typename T>
    void number(T value)
    {
        const T big = qToBigEndian(value);
        m_out.append(reinterpret_cast<const char*>(&big), sizeof(T));
    }
    void count(qsizetype n) { number(quint32(n)); }
    void flag(bool value) { m_out.append(char(value ? 1 : 0)); }
    void text(const QString& s);
    void bytes(const QByteArray& b);

protected:
    QByteArray& m_out;
};
