/*
 * Turns process command lines into a form that starts with a known executable's quoted path.
 * rebuildCommandLine cuts off the first token and asks commandTokenNamesImage whether it stands
 * for that executable before replacing it. joinProcessArguments makes a printable line from
 * NUL-separated bytes. The functions share no state.
 */
#include "processcommandline.h"

#include <QDir>
#include <QList>

bool commandTokenNamesImage(const QString& imagePath, const QString& token)
{
    if (imagePath.isEmpty() || token.isEmpty())
        return false;
    if (token.contains(imagePath))
        return true;
    // The name match is exact and case-sensitive: for /opt/v5/vlt, "vlt" matches, but "VLT" and
    // "vl" do not.
    const QString name = imagePath.mid(imagePath.lastIndexOf(QLatin1Char('/')) + 1);
    if (!name.isEmpty() && name == token)
        return true;
    if (!token.contains(QLatin1Char('/')))
        return false;
    return QDir::cleanPath(token).contains(imagePath);
}

QString rebuildCommandLine(const QString& imagePath, const QString& commandLine)
{
    if (imagePath.isEmpty())
        return commandLine;
    QString token;
    qsizetype covered = 0;
    if (commandLine.startsWith(QLatin1Char('"'))) {
        const qsizetype close = commandLine.indexOf(QLatin1Char('"'), 1);
        // An unclosed quote makes the whole rest of the line the token.
        token = close < 0 ? commandLine.mid(1) : commandLine.mid(1, close - 1);
        covered = close < 0 ? commandLine.size() : close + 1;
    } else if (commandLine.startsWith(imagePath)) {
        // Tested before splitting at blanks, since the path may hold one: "/opt/v 5/vlt a" would
        // otherwise give the token "/opt/v".
        token = imagePath;
        covered = imagePath.size();
    } else {
        qsizetype end = 0;
        while (end < commandLine.size() && !commandLine.at(end).isSpace())
            ++end;
        token = commandLine.left(end);
        covered = end;
    }

    QString rest = commandLine;
    if (commandTokenNamesImage(imagePath, token)) {
        if (token == imagePath && commandLine.startsWith(QLatin1Char('"')))
            return commandLine;
        rest = commandLine.mid(covered);
    }
    QString result = QLatin1Char('"') + imagePath + QLatin1Char('"');
    if (!rest.isEmpty()) {
        // A line kept whole, such as "sh -c x", needs a blank after the quoted path; a rest such
        // as "  -x" keeps its own.
        if (!rest.at(0).isSpace())
            result += QLatin1Char(' ');
        result += rest;
    }
    return result;
}

QString joinProcessArguments(const QByteArray& arguments)
{
    QByteArray bytes = arguments;
    // The kernel ends the last argument with a NUL as well.
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    if (bytes.isEmpty())
        return {};
    QStringList pieces;
    for (const QByteArray& argument : bytes.split('\0')) {
        const QString text = QString::fromUtf8(argument);
        const bool quote = text.isEmpty() || text.contains(QLatin1Char(' ')) || text.contains(QLatin1Char('\t'));
        pieces << (quote ? QLatin1Char('"') + text + QLatin1Char('"') : text);
    }
    return pieces.join(QLatin1Char(' '));
}
