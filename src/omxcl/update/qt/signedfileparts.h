#pragma once

#include <QByteArray>
#include <QString>

// The Linux form of a signed program or installer: its own bytes, a version
// record (the key/value form of WinBinaryFileVersionInfo, may be empty), a
// detached CMS signature (DER) over both, then a trailer of the record's and
// the signature's lengths (64-bit big-endian each) and the marker.
struct SignedFileParts
{
    static constexpr char kMarker[] = "VLTSIGN1";
    static constexpr int kMarkerSize = 8;
    static constexpr int kTrailerSize = 16 + kMarkerSize;

    qint64 payloadSize = 0;
    qint64 versionOffset = 0;
    QByteArray versionRecord;
    QByteArray signature;

    // false for a file too short, without the marker or with lengths
    // pointing outside the file; reads only the trailer, record and signature.
    bool read(const QString& path);
    bool read(const QByteArray& fileBytes);
    // The trailer for a payload and record already written.
    static QByteArray trailer(qint64 versionSize, qint64 signatureSize);

private:
    bool parseTrailer(const char* trailer, qint64 fileSize, qint64& versionSize, qint64& signatureSize);
};
