#pragma once

#include <QByteArray>
#include <utility>

struct AbstractError;

// The compact numbers of the error statistics. Pure functions.

// Bits 0-31 the code, 32-44 the line, 45-55 the source file, 56-63 the
// category; 0 for code 0.
qint64 errorLocationCode(const AbstractError& error);
// The file id and the line (-1 for none) of a "path/file.cpp,line" tag, the
// file looked up without its extension; (0, 0) for an empty tag, id 1 for a
// file not in the table.
std::pair<int, int> sourceFileIdAndLine(const QByteArray& sourceTag);
// The id of a file-system type name, any case of ASCII letters; 0 unknown.
int fileSystemTypeId(const QByteArray& name);
