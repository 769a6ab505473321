#pragma once

#include "app/qt/abstracterror.h"

#include <QString>
#include <QtGlobal>

// Puts on the disk what the kernel still holds of a file, a folder or a whole
// file system. A file counts as kept only in this order: its data, then its
// name (a rename), then its folder; only then may a record say it is there.
// Any thread; every call waits for the disk.
class QtFileFlushes
{
public:
    struct Counts
    {
        quint64 data = 0;
        quint64 folders = 0;
        quint64 fileSystems = 0;
    };

    // fdatasync of the file's data (and the size that reaches it).
    static AbstractError flushData(const QString& path);
    // fsync of the folder itself: the names in it.
    static AbstractError flushFolder(const QString& folder);
    // syncfs of the file system that holds the path: one flush for many files.
    static AbstractError flushFileSystem(const QString& path);
    // Flushes made in this process since its start, successful or not.
    static Counts counts();
};
