/*
 * Turns a command line text into a program and its arguments, writes the pair back as text, stores
 * it and runs it. Parsing looks at the file system and PATH to find where an unquoted program name
 * ends. Text and storage share one quoting routine, whose output is meant to be split again by
 * splitCommandLineArgs. A run is either detached, giving back just a process id, or waited for
 * with an optional cancel check.
 */
#include "qt/process/omxcommandline.h"
#include "qt/process/qtuserumaskprocess.h"

#include "qt/process/splitcommandlineargs.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

#include "update/qt/omxserializationiostream.h"

namespace {
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// A word names a program when it is an existing file, or a bare name that
// PATH finds (then the found path is used).
QString programNamed(const QString& candidate)
{
    // Only a name without a slash is looked up on PATH; when that finds nothing, it is still tried
    // as a file relative to the current directory.
    if (!candidate.contains(QLatin1Char('/'))) {
        const QString found = QStandardPaths::findExecutable(candidate);
        if (!found.isEmpty())
            return found;
    }
    return QFileInfo(candidate).isFile() ? candidate : QString();
}

// splitCommandLineArgs() drops every quote character, so a text holding both
// kinds cannot travel whole; it keeps its double quotes' content.
QString quotedArgument(const QString& argument)
{
    // An empty argument is not plain, so it is written as a pair of quotes and does not vanish
    // from the text.
    const bool plain = !argument.isEmpty()
                       && std::none_of(argument.begin(), argument.end(), [](QChar c) {
                              return c.isSpace() || c == QLatin1Char('"') || c == QLatin1Char('\'');
                          });
    if (plain)
        return argument;
    if (!argument.contains(QLatin1Char('"')))
        return QLatin1Char('"') + argument + QLatin1Char('"');
    // The argument is wrapped in the kind of quote it does not hold: say "hi" goes into single
    // quotes.
    if (!argument.contains(QLatin1Char('\'')))
        return QLatin1Char('\'') + argument + QLatin1Char('\'');
    return QLatin1Char('"') + QString(argument).remove(QLatin1Char('"')) + QLatin1Char('"');
}
} // namespace

omxCommandLine::omxCommandLine(const QString& executable, const QStringList& arguments)
    : m_executable(executable)
    , m_arguments(arguments)
{
}

omxCommandLine omxCommandLine::fromString(const QString& commandLine, bool splitArguments)
{
    const QString& text = commandLine;
    qsizetype pos = 0;
    while (pos < text.size() && isBlank(text.at(pos)))
        ++pos;

    QString program;
    qsizetype rest = text.size();
    if (pos < text.size() && text.at(pos) == QLatin1Char('"')) {
        const qsizetype close = text.indexOf(QLatin1Char('"'), pos + 1);
        if (close < 0)
            return {}; // an unclosed quote names no program
        program = text.mid(pos + 1, close - pos - 1);
        rest = close + 1;
    } else {
        qsizetype end = pos;
        // With a file /opt/my tool/run, the text /opt/my tool/run -x is tried as /opt/my, then as
        // /opt/my tool/run, which matches and leaves -x as the rest. The shortest match wins.
        while (end < text.size()) {
            while (end < text.size() && !isBlank(text.at(end)))
                ++end;
            const QString candidate = text.mid(pos, end - pos);
            program = programNamed(candidate);
            if (!program.isEmpty())
                break;
            // Kept in case no longer candidate matches; after the last word it holds the whole
            // text and the rest is empty.
            program = candidate;
            while (end < text.size() && isBlank(text.at(end)))
                ++end;
        }
        rest = end;
    }

    const QString arguments = text.mid(rest).trimmed();
    if (splitArguments)
        return omxCommandLine(program, splitCommandLineArgs(arguments));
    return omxCommandLine(program, arguments.isEmpty() ? QStringList() : QStringList{arguments});
}

QString omxCommandLine::argumentsText() const
{
    QStringList quoted;
    for (const QString& argument : m_arguments)
        quoted << quotedArgument(argument);
    return quoted.join(QLatin1Char(' '));
}

QString omxCommandLine::toString() const
{
    if (m_executable.isEmpty())
        return {};
    // The bare path is not quoted even when it holds blanks; fromString then has to find its end
    // by looking for the file.
    if (m_arguments.isEmpty())
        return m_executable;
    return QLatin1Char('"') + m_executable + QLatin1String("\" ") + argumentsText();
}

bool omxCommandLine::serialize(omxSerializationIoStream& io, unsigned)
{
    // Read into empty values, so that a member that was not read is stored as empty.
    std::string executable;
    std::string arguments;
    if (!io.isReading()) {
        executable = m_executable.toStdString();
        arguments = argumentsText().toStdString();
    }
    // The second value is not attempted once the first has failed.
    const bool done = io.serializeValue("cmdlineEXE", executable) && io.serializeValue("cmdlineArgs", arguments);
    // Reading replaces both members even when it fails, so no old program is left paired with new
    // arguments.
    if (io.isReading()) {
        m_executable = QString::fromStdString(executable);
        m_arguments = splitCommandLineArgs(QString::fromStdString(arguments));
    }
    return done;
}

bool omxCommandLine::execute(unsigned options, int* exitCode, qint64* processId, QString* error,
                             const CancelCheck& cancelCheck) const
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (m_executable.isEmpty())
        return fail(QStringLiteral("no program to run"));
    if (options & Elevated)
        return fail(QStringLiteral("running a program with raised rights is not available"));

    // Without Wait, exitCode is left untouched, since the end of the program is not seen.
    if (!(options & Wait)) {
        qint64 pid = 0;
        if (!QtUserUmaskProcess::startDetached(m_executable, m_arguments, QString(), &pid))
            return fail(QStringLiteral("the program could not be started"));
        if (processId)
            *processId = pid;
        return true;
    }

    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(m_executable, m_arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(-1))
        return fail(process.errorString());
    // Set as soon as the program runs, so the caller has the id even if the wait is later
    // cancelled or the program crashes.
    if (processId)
        *processId = process.processId();
    if (cancelCheck) {
        // waitForFinished returns false both on the 100 ms timeout and when the process is already
        // gone, so the state is checked before cancelCheck is asked.
        while (!process.waitForFinished(100)) {
            if (process.state() == QProcess::NotRunning)
                break;
            if (cancelCheck()) {
                process.kill();
                // Waits for the killed program to be gone, so that none is left running when the
                // cancellation is reported.
                process.waitForFinished(-1);
                return fail(QStringLiteral("the wait was cancelled"));
            }
        }
    } else {
        process.waitForFinished(-1);
    }
    if (process.exitStatus() == QProcess::CrashExit)
        return fail(QStringLiteral("the program crashed"));
    // A nonzero exit code still counts as a completed run: the result is true and the caller
    // judges the code.
    if (exitCode)
        *exitCode = process.exitCode();
    return true;
}
