#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Small helpers shared by the file tests.
namespace filetest {
void writeFile(const QString& path, const QByteArray& data);
QByteArray readFile(const QString& path);
// Deterministic bytes that differ at every offset of a chunk.
QByteArray patternBytes(qint64 size, int seed = 0);
// Relative paths of every file and link below root, sorted.
QStringList listTree(const QString& root);
// A folder on a different file system than the work folder, or empty.
QString otherFileSystemFolder();
}
