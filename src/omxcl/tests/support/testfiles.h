#pragma once

#include <QByteArray>
#include <QString>

// Whole-file reads and writes for test fixtures.

// Makes the folder when missing and replaces the file; a failure fails the test.
void writeFile(const QString& path, const QByteArray& data);
// "<missing>" for a file that cannot be read, so it never equals an empty file.
QByteArray readFile(const QString& path);
