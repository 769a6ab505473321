#pragma once

#include "app/qt/abstracterror.h"

#include <QDateTime>
#include <QString>
#include <utility>

// The disk calls of a download's file operations; one implementation per platform.
class QtDownloadFileSystem
{
public:
    enum CreateMode {
        Truncate,     // an existing file is deleted first
        KeepExisting, // an existing file keeps its content
        NewOnly,      // fails when the file exists, so a name chosen as free is never reused
    };

    // Creates the file, pre-sized (sparse where the file system allows) when size is not 0.
    static AbstractError createFile(const QString& path, qint64 size, CreateMode mode);
    // Moves source to the first free form of target; the name used, or empty with the error.
    static std::pair<QString, AbstractError> renameToUniqueName(const QString& source, const QString& target);
    // Gives source a second name, the first free form of target (a hard link), so that the file is
    // never without a name its record knows; a target that already is that file counts as given.
    // Empty with the error where the file system has no such links.
    static std::pair<QString, AbstractError> linkToUniqueName(const QString& source, const QString& target);
    // Sets the last-write time (seconds precision); false when the file cannot be changed.
    static bool setLastModifiedTime(const QString& path, const QDateTime& written);
};
