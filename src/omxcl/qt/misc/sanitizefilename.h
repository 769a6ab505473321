#pragma once

#include <QString>

// A file name built from outside text (titles, server names) that is safe on
// every file system a download may land on, removable drives included.
QString sanitizeFileName(const QString& text, bool limitLength, const QString& replacement = QStringLiteral("_"));
