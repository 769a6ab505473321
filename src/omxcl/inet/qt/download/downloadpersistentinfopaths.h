#pragma once

#include <QString>
#include <QStringList>

struct AbstractDownloadPersistentInfo;

// Paths of a download on disk as the user interface drags, opens and shows them.

// The download's top-level items: its one file, or the first path component
// of each file (each once), joined with the folder. Empty unless the
// destination is a folder.
QStringList downloadTopLevelPaths(const AbstractDownloadPersistentInfo& info);
// The file asked for; without one, the download's one file, or the top-level
// item of its first selected file, else its folder.
QString downloadPathToOpen(const AbstractDownloadPersistentInfo& info, int fileIndex = -1);
// The folder joined with the first path component of the file's name.
QString downloadTopLevelItemPath(const AbstractDownloadPersistentInfo& info, int fileIndex);
