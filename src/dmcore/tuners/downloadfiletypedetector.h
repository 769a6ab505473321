#pragma once

#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/services/downloadfiletypes.h"

#include <QString>

// The engine's file-type classification as the tuners use it: one copy per
// engine, handed to each tuner that classifies files.
struct DownloadFileTypeDetector
{
    // 1 music, 2 videos, 3 pictures, 4 documents, 0 when not recognised.
    int fileType(const QString& fileName) const { return fileTypeByExtension(fileName); }
    // Gives each file of unknown type the type of its name; true when one changed.
    bool assignFileTypes(AbstractDownloadPersistentInfo& info) const { return ::assignFileTypes(info); }
    // The type holding the most bytes (unknown sizes count 0); on a tie the
    // type of the first file wins when it is among the tied ones.
    int dominantFileType(const AbstractDownloadPersistentInfo& info) const { return ::dominantFileType(info); }
};
