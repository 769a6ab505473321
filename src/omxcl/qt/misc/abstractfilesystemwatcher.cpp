/*
 * Looks for one folder whose recursive watch would cover two paths, and returns an empty string
 * when there is none. Equal and nested paths are settled first; the rest must lie on the same
 * storage, where the shared beginning is cut back to a whole folder.
 */
#include "qt/misc/abstractfilesystemwatcher.h"

#include "fs/qt/utils.h"

#include <QStorageInfo>

QString AbstractFileSystemWatcher::commonParentFolder(const QString& path1, const QString& path2,
                                                      bool excludeStorageRoot) const
{
    // Without subfolders, watching a common parent would miss changes deeper down.
    if (!watchesSubfolders())
        return {};
    if (isSamePath(path1, path2))
        return path1;
    // Whole path components: "/data2" is not inside "/data".
    if (isPathInside(path1, path2))
        return path2;
    if (isPathInside(path2, path1))
        return path1;

    const QStorageInfo s1(nearestExistingPath(path1));
    const QStorageInfo s2(nearestExistingPath(path2));
    if (!s1.isValid() || !s2.isValid() || s1.rootPath() != s2.rootPath())
        return {};
    const QString root = s1.rootPath();
    if (!path1.startsWith(root) || !path2.startsWith(root))
        return {};

    const qsizetype shorter = std::min(path1.size(), path2.size());
    qsizetype m = root.size();
    while (m < shorter && path1.at(m) == path2.at(m))
        ++m;
    // "/data/movies" and "/data/music" share "/data/m", which is cut at its last slash to "/data".
    const QString common = path1.left(m);
    qsizetype cut = common.lastIndexOf(QLatin1Char('/'));
    if (cut < 0)
        return {};
    // "/a" and "/b" share only "/"; cutting at 0 would leave an empty string instead of the root.
    if (cut == 0)
        cut = 1;
    const QString result = common.left(cut);
    if (excludeStorageRoot && isSamePath(result, root))
        return {};
    return result;
}
