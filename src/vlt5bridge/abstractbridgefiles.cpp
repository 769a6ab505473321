/*
 * Deletes a tree depth first, because removeFolder accepts only empty folders; single failures do
 * not stop the walk.
 */
#include "abstractbridgefiles.h"

void AbstractBridgeFiles::removeTree(const QString& path)
{
    if (!isFolder(path)) {
        removeFile(path);
        return;
    }
    for (const Entry& entry : entries(path)) {
        const QString child = path + QLatin1Char('/') + entry.name;
        if (entry.isFolder)
            removeTree(child);
        else
            removeFile(child);
    }
    removeFolder(path);
}
