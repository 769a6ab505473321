#pragma once

#include <QByteArray>
#include <QString>

// Whether a command line's first token names the image path P: it contains P,
// equals P's file name, or, holding a "/", contains P once cleaned.
bool commandTokenNamesImage(const QString& imagePath, const QString& token);

// The command line with its first token replaced by the image path in double
// quotes when that token names the image, else the quoted path put before it.
QString rebuildCommandLine(const QString& imagePath, const QString& commandLine);

// A command line made of /proc/<pid>/cmdline's NUL-separated arguments:
// blanks between them, those holding blanks or empty ones in double quotes.
QString joinProcessArguments(const QByteArray& arguments);
