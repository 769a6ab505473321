#include "qt/process/omxcommandline.h"

#include <QProcess>

omxCommandLine::omxCommandLine(const QString& executable, const QStringList& arguments)
    : m_executable(executable)
    , m_arguments(arguments)
{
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
