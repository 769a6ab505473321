#pragma once

#include <QString>

// Every row of every table of a SQLite file, as text, read without writing:
// equal texts, equal data. "unopenable" when the file does not open.
QString databaseDump(const QString& path);

// Runs one statement on a SQLite file (a trigger, a later column).
bool databaseExec(const QString& path, const QString& statement);
