#pragma once

#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <cstring>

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
        qToBigEndian(value, grow(sizeof(T)));
    }
    void count(qsizetype n) { number(quint32(n)); }
    void flag(bool value) { *grow(1) = char(value ? 1 : 0); }
    void text(const QString& s);
    void bytes(const QByteArray& b);
    void raw(const QByteArray& b) { memcpy(grow(b.size()), b.constData(), size_t(b.size())); }

protected:
    // The next n bytes, to be written at once: QByteArray's append and insert
    // check and move more than a row's hundreds of small values need.
    char* grow(qsizetype n)
    {
        const qsizetype at = m_out.size();
        m_out.resize(at + n);
        return m_out.data() + at;
    }

    QByteArray& m_out;
};
