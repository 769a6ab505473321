#pragma once

#include <QString>

class AbstractBridgeFiles;
class AbstractBridgeLauncher;

// What the previous version left besides its folder: a desktop file, its
// updates folder and the user's network-monitor timer. Each step is silent.
class PreviousVersionLeftovers
{
public:
    PreviousVersionLeftovers(AbstractBridgeFiles& files, AbstractBridgeLauncher& launcher);

    // "Veltrane 5.desktop" in the user's desktop folder.
    void removePreviousDesktopShortcuts();
    // $XDG_DATA_HOME/Veltrane/updates with its content; a link there loses only itself.
    void removePreviousUpdatesFolder();
    // systemctl --user stop, then disable, of the timer; then its unit files.
    void removePreviousNetworkMonitorTask();

    static QString desktopFilePath();
    static QString updatesFolderPath();
    static QString userUnitFolder();

private:
    AbstractBridgeFiles& m_files;
    AbstractBridgeLauncher& m_launcher;
};
