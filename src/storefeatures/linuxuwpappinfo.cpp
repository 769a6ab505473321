/*
 * Finds the data folders of a sandboxed application from environment variables, with a fallback
 * under the home folder, and gives an empty path outside a sandbox.
 */
#include "linuxuwpappinfo.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The XDG base directory rule: a variable that is unset, empty or relative
// counts as absent.
std::wstring xdgFolder(const char* variable, const char* underHome)
{
    QString path = qEnvironmentVariable(variable);
    // An unset variable reads as an empty string, which is not absolute either, so it takes the
    // fallback too: "relative/config" with the home folder /tmp/h gives /tmp/h/.config.
    if (!QDir::isAbsolutePath(path))
        path = QDir::homePath() + QLatin1Char('/') + QLatin1String(underHome);
    return QDir::cleanPath(path).toStdWString();
}

}

bool LinuxUwpAppInfo::isPackaged()
{
    return QFileInfo::exists(QStringLiteral("/.flatpak-info")) || qEnvironmentVariableIsSet("SNAP");
}

std::wstring LinuxUwpAppInfo::folderPath(int folder)
{
    if (folder < 0 || folder > 2 || !isPackaged())
        return {};
    switch (folder) {
    case 0:
        return xdgFolder("XDG_DATA_HOME", ".local/share");
    case 1:
        return xdgFolder("XDG_CONFIG_HOME", ".config");
    default:
        return xdgFolder("XDG_CACHE_HOME", ".cache");
    }
}
