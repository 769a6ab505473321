#include "qt/process/splitcommandlineargs.h"

QStringList splitCommandLineArgs(const QString& line)
{
    QStringList result;
    QString current;
    bool inQuotes = false;
    for (QChar c : line) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            inQuotes = !inQuotes;
        } else if (!inQuotes && (c == QLatin1Char(' ') || (current.isEmpty() && c.isSpace()))) {
            // Only a space ends an argument: a tab or line end inside one is its text.
            if (!current.isEmpty())
                result << current;
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        result << current;
    return result;
}
