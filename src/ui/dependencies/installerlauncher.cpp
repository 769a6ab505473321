/*
 * Runs one program as a child process and turns its end into a result. start() connects both the
 * finished and the error signal, and whichever comes first settles the result in end().
 */
#include "installerlauncher.h"

#include "app/qt/qtqobjectstracker.h"
#include "qtapplogstream.h"

InstallerLauncher::InstallerLauncher(QString program, QStringList arguments, QObject* parent)
    : QtSimpleRunningObjectWithResult(parent), m_program(std::move(program)), m_arguments(std::move(arguments))
{
}

void InstallerLauncher::start()
{
    if (!setRunning(true))
        return;
    setError({});
    m_process = trackQObject(new QProcess(this));
    connect(m_process, &QProcess::finished, this, &InstallerLauncher::onFinished);
    connect(m_process, &QProcess::errorOccurred, this, &InstallerLauncher::onErrorOccurred);
    m_process->start(m_program, m_arguments, QIODevice::ReadWrite);
}

void InstallerLauncher::abort()
{
}

void InstallerLauncher::onFinished(int exitCode, QProcess::ExitStatus status)
{
    OMX_LOG_DEFAULT << "[InstallerLauncher]: " << m_program << " ended with " << exitCode;
    // The exit code is only logged: a normal exit with 3 gives no error.
    end(status == QProcess::CrashExit ? genericError(1, OMX_SOURCE) : AbstractError());
}

void InstallerLauncher::onErrorOccurred(QProcess::ProcessError error)
{
    OMX_LOG_DEFAULT << "[InstallerLauncher]: " << m_program << " process error " << int(error);
    end(genericError(1, OMX_SOURCE));
}

void InstallerLauncher::end(const AbstractError& error)
{
    // A crash raises an error and then finished; once the first is handled there is no process
    // left, and the result stands.
    if (!m_process)
        return;
    m_process->disconnect(this);
    // end() runs inside a signal of the process, so it must not be deleted on the spot.
    m_process->deleteLater();
    m_process = nullptr;
    setError(error);
    setRunning(false);
}
