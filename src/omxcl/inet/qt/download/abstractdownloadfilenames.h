#pragma once

#include <QString>
#include <utility>

// Name rules of a download's files on disk. Paths keep the separators they
// were given; "/" and "\" both separate.
class AbstractDownloadFileNames
{
public:
    static constexpr int MaxFileNameLength = 248;

    static QString withTrailingSlash(const QString& path);
    static QString folderPart(const QString& path);
    // The folder before the separator at position separator: "/" and "C:\"
    // keep their root; no separator (-1) gives an empty text.
    static QString folderPartBefore(const QString& path, qsizetype separator);
    static QString fileNamePart(const QString& path);
    // "gz" for a.gz, "tar.gz" for a.tar.gz; no dot.
    static QString fileExtension(const QString& path);
    // Cuts a file name longer than the limit just before its first dot.
    static QString limitFileNameLength(const QString& path);
    // Inserts or removes ".unwanted/" after the path's first folder.
    static QString unwantedFilePath(const QString& path, bool unwanted);

    // A name that stays inside the download folder: relative, no ".." parts.
    static bool isSafeRelativePath(const QString& path);

    // The path itself when free, else "stem (n).ext" with the first free n;
    // a counter already at the end of the stem is continued.
    static std::pair<QString, int> uniqueFileName(const QString& path, const QString& suffix = QString(),
                                                  int startNumber = 0, bool compact = false);
};
