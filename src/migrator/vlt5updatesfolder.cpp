#include "vlt5updatesfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool removeVlt5UpdatesFolder(const QString& path)
{
    const QFileInfo info(path);
    // removeRecursively would walk through a linked folder into its target.
    if (info.isSymLink())
        return QFile::remove(path);
    if (!info.exists())
        return true;
    if (!info.isDir())
        return false;
    // Links inside are removed as entries, never followed.
    return QDir(path).removeRecursively();
}
