#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "testfiles.h"

// Small helpers shared by the file tests.
namespace filetest {
using ::readFile;
using ::writeFile;
// Deterministic bytes that differ at every offset of a chunk.
QByteArray patternBytes(qint64 size, int seed = 0);
// Relative paths of every file and link below root, sorted.
QStringList listTree(const QString& root);
// A folder on a different file system than the work folder, or empty.
QString otherFileSystemFolder();
}
