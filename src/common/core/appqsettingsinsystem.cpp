/*
 * Keeps two values under the "Debug" group of the default QSettings store, where 0 and false also
 * stand for keys never written.
 */
#include "appqsettingsinsystem.h"

// QSettings takes the names from QCoreApplication, so they must be set before this object is
// built.
AppQSettingsInSystem::AppQSettingsInSystem() : QSettings()
{
}

int AppQSettingsInSystem::downloadsListState() const
{
    return value(QStringLiteral("Debug/DownloadsListState"), 0).toInt();
}

void AppQSettingsInSystem::setDownloadsListState(int state)
{
    setValue(QStringLiteral("Debug/DownloadsListState"), state);
}

bool AppQSettingsInSystem::gotLostDownloads() const
{
    return value(QStringLiteral("Debug/GotLostDownloads"), false).toBool();
}

void AppQSettingsInSystem::setGotLostDownloads(bool value)
{
    setValue(QStringLiteral("Debug/GotLostDownloads"), value);
}
