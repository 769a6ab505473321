#pragma once

#include "inet/qt/download/abstractdownloadpersistentinfo.h"

#include <QByteArray>

// Reads the downloads table's "files" and "desc" blobs straight into the
// record: a key/value hash costs kilobytes of short-lived allocations, and a
// start would build one per description, file, file details and section. A
// blob in a form this reader does not know (other value types, damage) gives
// false and leaves the target alone; the caller then takes the general path,
// which reads every blob this reader accepts the same way.
class SqlStreamRecordFormsReader
{
public:
    SqlStreamRecordFormsReader() = delete;

    static bool readFiles(const QByteArray& blob, QList<AbstractDownloadFileInfo>* files);
    static bool readDescription(const QByteArray& blob, AbstractDownloadDescription* desc);
    // True for the blob of an empty list and nothing else, which every list
    // column (subtitles, mirrors) reads as no items.
    static bool isEmptyList(const QByteArray& blob);
};
