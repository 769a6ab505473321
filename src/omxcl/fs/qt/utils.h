#pragma once

#include "app/qt/abstracterror.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <utility>

class QSaveFile;

// File-name and path helpers shared by the file classes; stateless, any thread.

// The extension numbering keeps at the end of a name ("gz", "tar.gz"); no dot.
QString fileNameExtension(const QString& path);
// A path naming no existing file: desiredPath itself when free, else "base (n).ext".
QString numberedFileName(const QString& desiredPath, bool noSpace = false);
// The same, also passing over the names isTaken reports (names a caller has promised elsewhere).
QString numberedFileName(const QString& desiredPath, bool noSpace, const std::function<bool(const QString&)>& isTaken);
// Creates the file when missing; an existing file keeps its content.
AbstractError createFileIfMissing(const QString& path);
// Writes the bytes whole into an opened save file and puts it in place; on any failure,
// a short write under a full disk too, the earlier file stays and the error says why.
AbstractError writeWholeAndCommit(QSaveFile& file, const QByteArray& bytes);
// A new empty file under a numbered name; on failure an empty path and the error.
std::pair<QString, AbstractError> createUniqueFile(const QString& desiredPath);
std::pair<QString, AbstractError> createUniqueFile(const QString& desiredPath,
                                                   const std::function<bool(const QString&)>& isTaken);
// noSpace numbers as "stem(n).ext" instead of "stem (n).ext".
std::pair<QString, AbstractError> createUniqueFile(const QString& desiredPath, bool noSpace,
                                                   const std::function<bool(const QString&)>& isTaken = {});
// The path as the system takes it: Linux has no length prefix, "/" stays "/".
QString nativePathWithLongPathPrefix(const QString& path);
// The whole of a system file (/proc, /sys), read to its end since its size reads as 0;
// empty when it cannot be read.
QByteArray readSystemFile(const QString& path);
// The text before the last "/" ("/" for a path directly under the root).
QString parentFolderPath(const QString& path);
// The text after the last "/", or the whole path.
QString fileNamePart(const QString& path);
// The name inside the folder, with one "/" between them.
QString joinedPath(const QString& folder, const QString& name);
// A folder or file path the user may name on this machine: it starts with "/",
// holds no NUL and no "." or ".." part, and every part below the deepest
// folder that exists is a name a file may have (sanitizeFileName keeps it,
// 255 bytes at most). "//host" and drive-letter forms are not absolute here.
bool isLocalAbsoluteFilePathValid(const QString& path);
// Same folder or file: exact after a trailing "/" is evened out, else by canonical folders.
bool isSamePath(const QString& path1, const QString& path2);
// The folder of a path: an existing folder's canonical path, an existing file's
// canonical folder, otherwise the cleaned path.
QString canonicalFolderPath(const QString& path);
// Whether child lies inside parent or is parent, by whole path components.
bool isPathInside(const QString& child, const QString& parent);
// A relative name that stays below its root: not empty, not absolute, no "", "." or ".." parts.
bool isSafeRelativePath(const QString& path);
// The path itself when it exists, else its nearest existing folder ("/" at worst);
// a file not created yet belongs to the storage of that folder.
QString nearestExistingPath(const QString& path);
