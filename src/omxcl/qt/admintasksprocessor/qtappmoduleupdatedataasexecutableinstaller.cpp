/*
 * Runs a program through QProcess in one of two ways: detached, where success means only that it
 * started, or watched, where a local event loop blocks install() until the program ends, fails to
 * start or abort() is called. The process signals are handled by lambdas that store the outcome
 * with setResult() and quit the loop. install() then returns the stored flag, and errorText()
 * gives the matching text.
 */
#include "qt/admintasksprocessor/qtappmoduleupdatedataasexecutableinstaller.h"

#include <QEventLoop>
#include <QFile>
#include <QProcess>

QtAppModuleUpdateDataAsExecutableInstaller::QtAppModuleUpdateDataAsExecutableInstaller(const QString& installerPath,
                                                                                       const QStringList& arguments,
                                                                                       bool wait)
    : m_installerPath(installerPath), m_arguments(arguments), m_wait(wait)
{
}

QtAppModuleUpdateDataAsExecutableInstaller::~QtAppModuleUpdateDataAsExecutableInstaller()
{
    // The program goes on; only our watch of it ends.
    if (m_process) {
        // The handlers capture this object and its loop, so they are cut off before either goes
        // away.
        m_process->disconnect();
        if (m_process->state() != QProcess::NotRunning)
            m_process.release()->deleteLater();
    }
}

std::shared_ptr<OperationProgress> QtAppModuleUpdateDataAsExecutableInstaller::progress() const
{
    auto* self = const_cast<QtAppModuleUpdateDataAsExecutableInstaller*>(this);
    // The empty owner makes this pointer non-owning: it is not null, but it does not keep the
    // installer alive, so a caller must drop it before the installer is destroyed.
    return std::shared_ptr<OperationProgress>(std::shared_ptr<void>(), static_cast<OperationProgress*>(self));
}

std::string QtAppModuleUpdateDataAsExecutableInstaller::errorText() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_errorText;
}

void QtAppModuleUpdateDataAsExecutableInstaller::setResult(bool succeeded, const std::string& error)
{
    m_succeeded = succeeded;
    // The flag is atomic, but the string needs the lock because errorText() may be read from
    // another thread while install() blocks.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_errorText = error;
}

bool QtAppModuleUpdateDataAsExecutableInstaller::abort()
{
    // Only a watched install connects a receiver to this signal, so during a detached run it has
    // no effect. From another thread the quit is queued to the thread that runs the loop.
    emit aborted();
    return true;
}

bool QtAppModuleUpdateDataAsExecutableInstaller::install()
{
    // Start from failure with no text: this is also the outcome after an abort, since quitting the
    // loop sets no result.
    setResult(false, {});
    // A downloaded file carries no execute bit; its signature was checked.
    QFile file(m_installerPath);
    if (file.exists() && !(file.permissions() & QFile::ExeOwner))
        file.setPermissions(file.permissions() | QFile::ExeOwner);
    if (!m_wait) {
        // Nothing watches a detached program, so its exit code never reaches errorText().
        const bool started = QProcess::startDetached(m_installerPath, m_arguments, QString());
        setResult(started, started ? std::string() : std::string("unknown error"));
        return started;
    }
    m_process = std::make_unique<QProcess>();
    m_eventLoop = std::make_unique<QEventLoop>();
    QProcess* process = m_process.get();
    QEventLoop* loop = m_eventLoop.get();
    // A start failure is reported inside start(), before the loop runs.
    auto ended = std::make_shared<bool>(false);
    // The ended flag is shared rather than captured by reference because, after an abort, the
    // process and these handlers outlive this call.
    connect(
        process, &QProcess::finished, process,
        [this, loop, ended](int exitCode, QProcess::ExitStatus status) {
            // A program ended by a signal did not install, whatever its code.
            const bool ok = status == QProcess::NormalExit && exitCode == 0;
            // An exit code of 3 gives false and "unknown setup error: 3"; a normal exit with 0
            // gives true and an empty text.
            setResult(ok, ok ? std::string() : "unknown setup error: " + std::to_string(exitCode));
            *ended = true;
            loop->quit();
        },
        Qt::DirectConnection);
    connect(
        process, &QProcess::errorOccurred, process,
        [this, loop, ended](QProcess::ProcessError error) {
            // A crash is judged by the exit that follows.
            if (error == QProcess::Crashed)
                return;
            // FailedToStart has the value 0, so a missing program reads "Failed to start
            // installer. Error: 0".
            setResult(false, "Failed to start installer. Error: " + std::to_string(int(error)));
            *ended = true;
            loop->quit();
        },
        Qt::DirectConnection);
    connect(this, &QtAppModuleUpdateDataAsExecutableInstaller::aborted, loop, &QEventLoop::quit);
    process->start(m_installerPath, m_arguments, QIODevice::ReadWrite);
    // A quit() made before exec() is lost, so without this test a failed start would leave the
    // loop waiting for a signal that has already been sent.
    if (!*ended)
        loop->exec();
    return m_succeeded;
}
