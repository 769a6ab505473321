#include "linuxbridgelauncher.h"

#include "qt/process/launchunelevated.h"
#include "qt/process/omxcommandline.h"
#include "qt/process/xdgopenurl.h"

#include <QStandardPaths>

bool LinuxBridgeLauncher::launchUnelevated(const QString& executable, const QStringList& arguments)
{
    // The caller shows the launch failure; the program prints nothing else.
    return ::launchUnelevated(executable, arguments);
}

bool LinuxBridgeLauncher::hasUserToLaunchAs() const
{
    return ::hasUserToLaunchAs();
}

bool LinuxBridgeLauncher::openUrlInDefaultBrowser(const QString& url)
{
    // Without a desktop library the only way is xdg-open.
    return openUrlWithXdgOpen(url) == XdgOpenResult::Opened;
}

bool LinuxBridgeLauncher::runAndWait(const QString& programName, const QStringList& arguments)
{
    // PATH only: never a program lying in the current or the program's folder.
    const QString program = QStandardPaths::findExecutable(programName);
    return !program.isEmpty() && omxCommandLine(program, arguments).execute(omxCommandLine::Wait);
}
