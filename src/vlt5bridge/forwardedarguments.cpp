/*
 * Translates the received arguments for the current main program, as a list or as one text. The
 * text is built from the list, so both follow the same dropping and renaming rules.
 */
#include "forwardedarguments.h"

QStringList forwardedArgumentList(const QList<QByteArray>& argumentsAfterProgram)
{
    QStringList result;
    for (const QByteArray& argument : argumentsAfterProgram) {
        if (argument.isEmpty())
            continue;
        const QString text = QString::fromUtf8(argument);
        // Only a whole argument matches: "/MINIMIZED" becomes "--hidden", while "--minimized=1"
        // passes unchanged.
        const bool minimized = text.compare(QLatin1String("--minimized"), Qt::CaseInsensitive) == 0
                               || text.compare(QLatin1String("-minimized"), Qt::CaseInsensitive) == 0
                               || text.compare(QLatin1String("/minimized"), Qt::CaseInsensitive) == 0;
        result << (minimized ? QStringLiteral("--hidden") : text);
    }
    return result;
}

QString forwardedArguments(const QList<QByteArray>& argumentsAfterProgram)
{
    QString result;
    for (const QString& piece : forwardedArgumentList(argumentsAfterProgram)) {
        if (!result.isEmpty())
            result += QLatin1Char(' ');
        // The piece a b becomes "a b" in quotes; one that already starts with a quote stays as it
        // is.
        const bool wrap = !piece.startsWith(QLatin1Char('"')) && piece.contains(QLatin1Char(' '));
        result += wrap ? QLatin1Char('"') + piece + QLatin1Char('"') : piece;
    }
    return result;
}
