/*
 * Takes a signed file apart from its end: the fixed-size trailer holds two lengths, and what
 * remains of the file size after them is the payload. Both read overloads reset the object and
 * share parseTrailer; one slices bytes in memory, the other seeks in the file and never loads the
 * payload. trailer() writes the layout parseTrailer expects.
 */
#include "update/qt/signedfileparts.h"

#include <QFile>
#include <QtEndian>
#include <cstring>

namespace {
// Far above any installer; keeps the sums below from overflowing.
constexpr qint64 kMaxPart = qint64(1) << 40;
}

bool SignedFileParts::parseTrailer(const char* t, qint64 fileSize, qint64& versionSize, qint64& signatureSize)
{
    if (std::memcmp(t + 16, kMarker, kMarkerSize) != 0)
        return false;
    const quint64 v = qFromBigEndian<quint64>(t);
    const quint64 s = qFromBigEndian<quint64>(t + 8);
    // The record may be empty but the signature may not. The bounds are checked while the lengths
    // are still unsigned, before the casts below.
    if (v > quint64(kMaxPart) || s > quint64(kMaxPart) || s == 0)
        return false;
    versionSize = qint64(v);
    signatureSize = qint64(s);
    // A 1000-byte file with a record of 100 and a signature of 200 leaves 1000 - 24 - 100 - 200 =
    // 676, both the payload's length and the record's offset.
    const qint64 rest = fileSize - kTrailerSize - versionSize - signatureSize;
    if (rest < 0)
        return false;
    payloadSize = rest;
    versionOffset = rest;
    return true;
}

bool SignedFileParts::read(const QByteArray& bytes)
{
    *this = SignedFileParts();
    if (bytes.size() < kTrailerSize)
        return false;
    qint64 v = 0, s = 0;
    if (!parseTrailer(bytes.constData() + bytes.size() - kTrailerSize, bytes.size(), v, s))
        return false;
    versionRecord = bytes.mid(versionOffset, v);
    signature = bytes.mid(versionOffset + v, s);
    return true;
}

bool SignedFileParts::read(const QString& path)
{
    *this = SignedFileParts();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    if (size < kTrailerSize || !file.seek(size - kTrailerSize))
        return false;
    const QByteArray t = file.read(kTrailerSize);
    qint64 v = 0, s = 0;
    if (t.size() != kTrailerSize || !parseTrailer(t.constData(), size, v, s))
        return false;
    if (!file.seek(versionOffset))
        return false;
    versionRecord = file.read(v);
    signature = file.read(s);
    return versionRecord.size() == v && signature.size() == s;
}

QByteArray SignedFileParts::trailer(qint64 versionSize, qint64 signatureSize)
{
    QByteArray t(kTrailerSize, '\0');
    qToBigEndian<quint64>(quint64(versionSize), t.data());
    qToBigEndian<quint64>(quint64(signatureSize), t.data() + 8);
    std::memcpy(t.data() + 16, kMarker, kMarkerSize);
    return t;
}
