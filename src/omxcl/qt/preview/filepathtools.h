#pragma once

#include <QString>

// Paths handed to outside programs. Linux paths have no length prefix and only
// "/" separates folders; a backslash is an ordinary file-name character.
QString nativePathWithLongPathPrefix(const QString& path);
// The folder part of a file path: "" without a separator, "/" for a file in the root.
QString parentFolderPath(const QString& path);
