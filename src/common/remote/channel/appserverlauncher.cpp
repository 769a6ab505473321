/*
 * Starts the program without waiting for it to end, and reports the outcome through
 * launchServerFinished, which each call of launchServer emits once. On success the signal carries
 * a default-constructed error, on failure one with code 1 and a text.
 */
#include "appserverlauncher.h"
#include "qt/process/qtuserumaskprocess.h"

#include <QCoreApplication>
#include <QProcess>
#include <unistd.h>

#include "qtapplogstream.h"

AppServerLauncher::AppServerLauncher(bool asService, QObject* parent)
    : QtAbstractServerLauncher(parent), m_asService(asService), m_folder(QCoreApplication::applicationDirPath())
{
}

QString AppServerLauncher::program() const
{
    // The folder "/opt/app" gives "/opt/app/vlt"; an empty one gives a bare name, which
    // launchServer refuses to start.
    return m_folder.isEmpty() ? QStringLiteral("vlt") : m_folder + QStringLiteral("/vlt");
}

void AppServerLauncher::launchServer()
{
    OMX_LOG_DEFAULT << "[AppServerLauncher]: launching server...";
    AbstractError error;
    QProcess process;
    process.setProgram(program());
    process.setArguments(m_asService ? QStringList{QStringLiteral("-service")} : QStringList{});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // A bare name would be looked up in PATH: only the application's own
    // program is ever started.
    if (m_folder.isEmpty())
    {
        error = genericError(1, OMX_SOURCE, "the application folder is unknown");
        OMX_LOG_DEFAULT << "[AppServerLauncher]: WARNING: failed to launch server. " << error;
    }
    else if (!QtUserUmaskProcess::startDetached(process))
    {
        error = genericError(1, OMX_SOURCE, process.errorString().toStdString());
        OMX_LOG_DEFAULT << "[AppServerLauncher]: WARNING: failed to launch server. " << error;
    }
    // Reached on every path, so a caller waiting for the signal gets an answer after a failure
    // too.
    emit launchServerFinished(error);
}
