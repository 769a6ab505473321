/*
 * Removes what the previous version left in the user's account: a desktop shortcut, an updates
 * folder and a systemd timer with its service. Each removal works out its path from the user's
 * folders and can run on its own, in any order. None reports a result, so a leftover that cannot
 * be removed simply stays.
 */
#include "previousversionleftovers.h"

#include "abstractbridgefiles.h"
#include "abstractbridgelauncher.h"

#include <QDir>
#include <QStandardPaths>

namespace {
constexpr char TimerUnit[] = "VeltraneNetworkMonitor.timer";
constexpr char ServiceUnit[] = "VeltraneNetworkMonitor.service";

// An unset, empty or relative value gives way to the fallback: with home "/home/u" and no
// XDG_DATA_HOME, the updates folder is "/home/u/.local/share/Veltrane/updates".
QString xdgHome(const char* variable, const QString& fallback)
{
    const QString value = qEnvironmentVariable(variable);
    return QDir::isAbsolutePath(value) ? value : QDir::homePath() + QLatin1Char('/') + fallback;
}
} // namespace

PreviousVersionLeftovers::PreviousVersionLeftovers(AbstractBridgeFiles& files, AbstractBridgeLauncher& launcher)
    : m_files(files)
    , m_launcher(launcher)
{
}

QString PreviousVersionLeftovers::desktopFilePath()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // Without a desktop folder the result stays empty; appending the name anyway would point into
    // the file system's root.
    return desktop.isEmpty() ? QString() : desktop + QStringLiteral("/Veltrane 5.desktop");
}

QString PreviousVersionLeftovers::updatesFolderPath()
{
    return xdgHome("XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("/Veltrane/updates");
}

QString PreviousVersionLeftovers::userUnitFolder()
{
    return xdgHome("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/systemd/user");
}

void PreviousVersionLeftovers::removePreviousDesktopShortcuts()
{
    const QString path = desktopFilePath();
    // A folder of this name is not the shortcut and stays; a link is removed itself, not its
    // target.
    if (!path.isEmpty() && m_files.exists(path) && !m_files.isFolder(path))
        m_files.removeFile(path);
}

void PreviousVersionLeftovers::removePreviousUpdatesFolder()
{
    const QString path = updatesFolderPath();
    // Through a linked "Veltrane" the folder would lie elsewhere: left alone.
    const QString parent = path.left(path.lastIndexOf(QLatin1Char('/')));
    if (!m_files.isFolder(parent) || !m_files.exists(path))
        return;
    // If "updates" itself is a link, only the link goes.
    m_files.removeTree(path);
}

void PreviousVersionLeftovers::removePreviousNetworkMonitorTask()
{
    const QString systemctl = QStringLiteral("systemctl");
    const QString unit = QString::fromLatin1(TimerUnit);
    // Stop and disable come before the deletion, while systemd can still find the unit file. Their
    // results are ignored, so the files are removed even where systemctl is missing or fails.
    m_launcher.runAndWait(systemctl, {QStringLiteral("--user"), QStringLiteral("stop"), unit});
    m_launcher.runAndWait(systemctl, {QStringLiteral("--user"), QStringLiteral("disable"), unit});
    const QString folder = userUnitFolder();
    // Only the timer is stopped and disabled above, but both unit files are deleted.
    for (const char* name : {TimerUnit, ServiceUnit}) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(name);
        if (m_files.exists(path) && !m_files.isFolder(path))
            m_files.removeFile(path);
    }
}
