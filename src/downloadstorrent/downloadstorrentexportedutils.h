#pragma once

#include "app/qt/abstracterror.h"
#include "inet/qt/download/abstractdownloadpersistentinfo.h"

#include <QByteArray>
#include <QString>

// What the importer calls to complete a torrent record of the previous version.
class DownloadsTorrentExportedUtils
{
public:
    // Fills files, guid, title and torrent data from the torrent file, else the
    // info dictionary in the resume data, else the magnet link; keeps the
    // fields already set. False with ("QtLtSessionError", 2) when nothing parses.
    // No session and no event loop: callable from any thread.
    static bool adjustBtDownloadInfo(AbstractDownloadPersistentInfo& info, const QString& magnetUri,
                                     const QByteArray& torrentFile, const QByteArray& resumeData,
                                     AbstractError* error);

    // Record file priority from libtorrent's 0-7 and back.
    static int recordPriority(int ltPriority);
    static int ltPriority(int recordPriority);
};
