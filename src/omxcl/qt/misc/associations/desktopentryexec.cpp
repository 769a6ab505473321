/*
 * Builds Exec values in two layers, quoting for the command line first and key file escapes
 * second. The order matters because the reader undoes them in reverse.
 */
#include "qt/misc/associations/desktopentryexec.h"

namespace DesktopEntryExec {

QString quoteArgument(const QString& argument)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // The field code is joined on later, so its own "%" stays single.
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return quoted;
}

QString execValue(const QString& program, const QString& fieldCode)
{
    // "/opt/a$b" with "%f" is quoted as "/opt/a\$b", and the file then holds "/opt/a\\$b" %f.
    return escapeString(quoteArgument(program) + QLatin1Char(' ') + fieldCode);
}

QString escapeString(const QString& value)
{
    QString out;
    for (const QChar c : value) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}
}
