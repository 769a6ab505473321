#pragma once

#include <QSharedPointer>

class AbstractDownloadsInfosKeeper;

// Open a download's file, or show it in the file manager, on this machine
// from the keeper's record; the caller's thread. fileIndex -1: the download
// as a whole. Without a record, or for a file index outside the download, nothing.
void openDownloadFileLocally(const QSharedPointer<AbstractDownloadsInfosKeeper>& infosKeeper, qint64 id,
                             int fileIndex);
void openDownloadFolderLocally(const QSharedPointer<AbstractDownloadsInfosKeeper>& infosKeeper, qint64 id,
                               int fileIndex);
