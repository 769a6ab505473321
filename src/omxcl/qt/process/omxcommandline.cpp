#include "qt/process/omxcommandline.h"

#include "qt/misc/antivirus/commandlineargs.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace {
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Unknown names stay as written, so a lone "%" or "100%" is not eaten.
QString expandEnvironmentReferences(const QString& text)
{
    static const QRegularExpression reference(QStringLiteral("%([^%]+)%"));
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString result;
    qsizetype from = 0;
    auto it = reference.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        const QString name = match.captured(1);
        if (!env.contains(name))
            continue;
        result += text.mid(from, match.capturedStart() - from) + env.value(name);
        from = match.capturedEnd();
    }
    return result + text.mid(from);
}

bool endsInExe(const QString& name)
{
    return name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive);
}
} // namespace

omxCommandLine::omxCommandLine(const QString& executable, const QStringList& arguments)
    : m_executable(executable)
    , m_arguments(arguments)
{
}

omxCommandLine omxCommandLine::fromString(const QString& commandLine, bool splitArguments)
{
    const QString text = commandLine.contains(QLatin1Char('%')) ? expandEnvironmentReferences(commandLine) : commandLine;
    qsizetype pos = 0;
    while (pos < text.size() && isBlank(text.at(pos)))
        ++pos;

    QString program;
    qsizetype rest = text.size();
    if (pos < text.size() && text.at(pos) == QLatin1Char('"')) {
        const qsizetype close = text.indexOf(QLatin1Char('"'), pos + 1);
        program = text.mid(pos + 1, close < 0 ? -1 : close - pos - 1);
        rest = close < 0 ? text.size() : close + 1;
    } else {
        // Without a match the first word is the program.
        qsizetype firstWordEnd = -1;
        qsizetype end = pos;
        while (end < text.size()) {
            while (end < text.size() && !isBlank(text.at(end)))
                ++end;
            const QString candidate = text.mid(pos, end - pos);
            if (firstWordEnd < 0)
                firstWordEnd = end;
            if (QFileInfo(candidate).isFile() || endsInExe(candidate)) {
                program = candidate;
                break;
            }
            if (QFileInfo(candidate + QLatin1String(".exe")).isFile()) {
                program = candidate + QLatin1String(".exe");
                break;
            }
            while (end < text.size() && isBlank(text.at(end)))
                ++end;
        }
        if (program.isEmpty() && firstWordEnd > pos)
            end = firstWordEnd, program = text.mid(pos, end - pos);
        rest = end;
    }

    QString arguments = text.mid(rest);
    while (!arguments.isEmpty() && isBlank(arguments.front()))
        arguments.remove(0, 1);
    if (splitArguments)
        return omxCommandLine(program, splitCommandLineArgs(arguments));
    return omxCommandLine(program, arguments.isEmpty() ? QStringList() : QStringList{arguments});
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

    if (!(options & Wait)) {
        qint64 pid = 0;
        if (!QProcess::startDetached(m_executable, m_arguments, QString(), &pid))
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
    if (processId)
        *processId = process.processId();
    if (cancelCheck) {
        while (!process.waitForFinished(100)) {
            if (process.state() == QProcess::NotRunning)
                break;
            if (cancelCheck()) {
                process.kill();
                process.waitForFinished(-1);
                return fail(QStringLiteral("the wait was cancelled"));
            }
        }
    } else {
        process.waitForFinished(-1);
    }
    if (process.exitStatus() == QProcess::CrashExit)
        return fail(QStringLiteral("the program crashed"));
    if (exitCode)
        *exitCode = process.exitCode();
    return true;
}
