#pragma once

#include <QDir>
#include <QDirIterator>
#include <QStringList>

// Every file and folder below a folder, relative to it and sorted: what a
// test compares to tell a folder unchanged.
inline QStringList coreTestFolderTree(const QString& folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(QDir(folder).relativeFilePath(it.next()));
    names.sort();
    return names;
}
