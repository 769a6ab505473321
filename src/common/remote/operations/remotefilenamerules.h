#pragma once

#include <QString>

struct AbstractDownloadPersistentInfo;

// The file names a peer hands in stay inside the download's folder, checked
// before the engine does any disk work with them: relative, no ".." parts.
// The folder itself is the user's choice on the engine's machine.
bool isSafeRemoteFilePath(const QString& path);
bool hasSafeRemoteFileNames(const AbstractDownloadPersistentInfo& info);
