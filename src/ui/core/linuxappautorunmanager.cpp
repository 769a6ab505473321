/*
 * Switches the program's start at log-on by writing, removing and reading one desktop entry file.
 * The entry is the only state: nothing is remembered between calls, so changes made by the desktop
 * or the user are seen at the next question. Switching on writes a fresh entry whose Exec line
 * comes from execValue, and this also drops a Hidden key left in the old one.
 */
#include "core/linuxappautorunmanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "fs/qt/utils.h"
#include "qtapplogstream.h"

namespace {
// Inside double quotes of an Exec key '"', '`', '$' and '\' take a backslash;
// the value as a whole is a string, whose own escape doubles each backslash;
// '%' starts a field code, so a literal one is doubled.
QString quotedExecArgument(const QString& argument)
{
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // Comes after the loop, so that the backslashes added there are doubled too: a"b turns into
    // a\"b and then a\\"b, and a single literal backslash ends as four.
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('%'), QLatin1String("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool needsQuotes(const QString& argument)
{
    // A list of what may stand bare, not of what is forbidden: a space, a percent sign or a quote
    // leads to quoting, while --hidden passes. An empty argument needs quotes as well, or it would
    // vanish from the line.
    for (const QChar c : argument) {
        if (!c.isLetterOrNumber() && QStringLiteral("-_=./,:+").indexOf(c) < 0)
            return true;
    }
    return argument.isEmpty();
}
} // namespace

LinuxAppAutorunManager::LinuxAppAutorunManager(const QString& programPath, const QStringList& arguments,
                                               const QString& autostartFolder)
    : m_programPath(programPath.isEmpty() ? QCoreApplication::applicationFilePath() : programPath)
    , m_arguments(arguments)
    , m_autostartFolder(autostartFolder.isEmpty()
                            ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                                  + QLatin1String("/autostart")
                            : autostartFolder)
{
}

bool LinuxAppAutorunManager::isSupported()
{
    return true;
}

QString LinuxAppAutorunManager::entryFilePath() const
{
    return m_autostartFolder + QLatin1String("/vlt.desktop");
}

QString LinuxAppAutorunManager::execValue() const
{
    QString exec = quotedExecArgument(m_programPath);
    // Arguments are joined by spaces, so one with a space inside must be quoted to remain a single
    // argument.
    for (const QString& argument : m_arguments)
        exec += QLatin1Char(' ') + (needsQuotes(argument) ? quotedExecArgument(argument) : argument);
    return exec;
}

bool LinuxAppAutorunManager::setEnabled(bool on)
{
    const QString path = entryFilePath();
    if (!on) {
        // With no entry there is nothing to remove, and the result is false.
        if (!QFileInfo::exists(path))
            return false;
        const bool removed = QFile::remove(path);
        if (!removed)
            OMX_LOG_DEFAULT << "[LinuxAppAutorunManager]: cannot remove " << path;
        return removed;
    }

    if (!QDir().mkpath(m_autostartFolder)) {
        OMX_LOG_DEFAULT << "[LinuxAppAutorunManager]: cannot create " << m_autostartFolder;
        return false;
    }
    // Written whole or not at all; an entry of another program is replaced.
    QSaveFile file(path);
    // Returning before the commit leaves an earlier entry as it was.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        OMX_LOG_DEFAULT << "[LinuxAppAutorunManager]: cannot write " << path << ": " << file.errorString();
        return false;
    }
    const QString entry = QLatin1String("[Desktop Entry]\nType=Application\nName=Veltrane\nExec=") + execValue()
                          + QLatin1String("\nTerminal=false\n");
    const AbstractError error = writeWholeAndCommit(file, entry.toUtf8());
    if (error.isError())
        OMX_LOG_DEFAULT << "[LinuxAppAutorunManager]: cannot write " << path << ": " << errorToText(error);
    return !error.isError();
}

// An entry counts as enabled unless its main group says Hidden=true. Keys of other groups, such as
// an action's, are passed over.
bool LinuxAppAutorunManager::isEnabled()
{
    QFile file(entryFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Hidden=true is how a desktop switches an autostart entry off.
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith('['))
            inMainGroup = line == "[Desktop Entry]";
        else if (inMainGroup && line.startsWith("Hidden")) {
            // The prefix test above also lets through longer keys that begin with Hidden, hence
            // the exact comparison of the trimmed key; "Hidden = true" with spaces is accepted.
            const QList<QByteArray> keyValue = line.split('=');
            if (keyValue.size() == 2 && keyValue[0].trimmed() == "Hidden" && keyValue[1].trimmed() == "true")
                return false;
        }
    }
    return true;
}
