#pragma once

#include <QString>

// Exec values by the Desktop Entry rules: the program quoted with ", `, $ and
// \ escaped, "%" doubled, then the string escapes of the key file on top.
namespace DesktopEntryExec {
QString quoteArgument(const QString& argument);
// The value as it stands in the file: program path, a blank and the field code.
QString execValue(const QString& program, const QString& fieldCode);
// Escapes of a plain string value (Name=, Icon=).
QString escapeString(const QString& value);
}
