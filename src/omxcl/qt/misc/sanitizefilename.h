#pragma once

#include <QString>

// A file name built from outside text (titles, server names) that is safe on
// every file system a download may land on, removable drives included.
QString sanitizeFileName(const QString& text, bool limitLength, const QString& replacement = QStringLiteral("_"));

// Every part of a path that sanitizeFileName would change is replaced by its
// clean form, except a leading drive part ("X:") and a part naming a folder
// that exists. '\\' and '/' both separate parts and the result joins them with
// "/"; an unchanged path comes back exactly as given. A relative path is
// looked up only under baseFolder (never under the working folder), and "."
// and ".." never count as existing, so they come out cleaned.
QString sanitizeFilePath(const QString& path, bool limitLength, const QString& replacement = QStringLiteral("_"),
                         const QString& baseFolder = QString());

// Linux limits a file name to 255 bytes, not characters: these cut names by
// their UTF-8 size, whole characters at a time.
qsizetype utf8FileNameSize(QStringView text);
// Removes whole characters ending at position end until at least bytes UTF-8
// bytes are gone (or the text before end is); returns where the cut began.
qsizetype removeUtf8BytesBefore(QString& text, qsizetype end, qsizetype bytes);
// Removes whole characters from the end until the text fits in maxBytes.
void chopToUtf8Size(QString& text, qsizetype maxBytes);
