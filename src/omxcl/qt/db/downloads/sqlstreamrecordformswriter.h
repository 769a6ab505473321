#pragma once

#include "inet/qt/download/abstractdownloadpersistentinfo.h"

#include <QByteArray>

// Writes a record's files and description straight into the bytes the stream
// gives for their key/value hashes (filesToVariantHashList, toVariantHash),
// the forms SqlStreamRecordFormsReader reads: the hashes, their variants and
// keys were made for each of the rows a download writes, only to be walked
// and streamed. The keys come in a fixed order; a hash's streamed order is its
// table's, which no reader depends on.
class SqlStreamRecordFormsWriter
{
public:
    SqlStreamRecordFormsWriter() = delete;

    static QByteArray files(const QList<AbstractDownloadFileInfo>& files);
    static QByteArray description(const AbstractDownloadDescription& desc);
};
