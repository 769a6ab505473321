/*
 * Makes repeatable test bytes from a seed and compares files on disk with them. The same size and
 * seed give the same bytes, so a test can build the expected content again at any time.
 */
#include "e2epayload.h"

#include <QFile>

#include <cstring>

QByteArray e2ePayload(qint64 size, quint64 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    // Adding 1 keeps seed 0 from giving x = 0, a state xorshift never leaves.
    quint64 x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (qint64 i = 0; i < size; i += 8) {
        // xorshift64: fast enough for hundreds of MiB.
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // The last word is cut to fit: a size of 13 copies 8 bytes at 0, then 5 at 8.
        std::memcpy(data.data() + i, &x, size_t(std::min<qint64>(8, size - i)));
    }
    return data;
}

bool e2eFileHolds(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != data.size())
        return false;
    constexpr qint64 chunk = 4 << 20;
    qint64 at = 0;
    while (at < data.size()) {
        const QByteArray buffer = file.read(std::min(chunk, data.size() - at));
        if (buffer.isEmpty() || std::memcmp(buffer.constData(), data.constData() + at, size_t(buffer.size())) != 0)
            return false;
        at += buffer.size();
    }
    return true;
}

qint64 e2eLandedBytes(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    constexpr qint64 chunk = 64 << 10;
    qint64 landed = 0;
    for (qint64 at = 0; at < data.size(); at += chunk) {
        const QByteArray buffer = file.read(std::min(chunk, data.size() - at));
        if (buffer.isEmpty())
            break;
        // A chunk counts whole or not at all; a mismatch does not end the scan.
        if (std::memcmp(buffer.constData(), data.constData() + at, size_t(buffer.size())) == 0)
            landed += buffer.size();
    }
    return landed;
}
