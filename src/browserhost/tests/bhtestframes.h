#pragma once

#include <QByteArray>

// One message as the browser frames it: a 32-bit little-endian length, then the bytes.
inline QByteArray bhBinaryFrame(const QByteArray& content)
{
    QByteArray frame(4, '\0');
    const quint32 n = quint32(content.size());
    for (int i = 0; i < 4; ++i)
        frame[i] = char((n >> (8 * i)) & 0xff);
    return frame + content;
}
