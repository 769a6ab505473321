/*
 * Converts paths and cuts off their folder part by plain string work, without reading the disk.
 */
#include "qt/preview/filepathtools.h"

#include <QDir>

QString nativePathWithLongPathPrefix(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString parentFolderPath(const QString& path)
{
    const qsizetype p = path.lastIndexOf(QLatin1Char('/'));
    if (p < 0)
        return {};
    // For "/a" the separator is at 0, and left(0) would lose the root.
    if (p == 0)
        return path.left(1);
    return path.left(p);
}
