#pragma once

#include "inet/qt/download/abstractdownloadpersistentinfo.h"

// Playlists are held whole in memory: a child fetching one larger than this is stopped.
constexpr qint64 kM3UMaxPlaylistSize = 10485760;

inline bool isM3UPlaylistTooLarge(const AbstractDownloadPersistentInfo& child)
{
    if (child.destination.data.size() > kM3UMaxPlaylistSize)
        return true;
    if (child.files.isEmpty())
        return false;
    return child.files.first().size > kM3UMaxPlaylistSize || child.files.first().doneBytes() > kM3UMaxPlaylistSize;
}

// The fetched playlist: a child's memory, or the file a finished web download of the engine wrote into
// its folder (the engine hands such a download over as the source); false when there is neither.
bool takeM3UPlaylistBytes(const AbstractDownloadPersistentInfo& child, QByteArray* bytes);
