/*
 * Keeps automatic update checks switched on just while the load manager reports ready and the
 * user's setting is on. Changes of either source lead to applySettings(), which works the answer
 * out anew and hands it to the base class. When a scheduled check is due, the statistics are
 * refreshed before the base class launches it.
 */
#include "appupdateschecksmanager.h"

#include "frontend/appabstractuifrontendasyncloadmanager.h"
#include "appsettings.h"
#include "appupdatesmanager.h"
#include "app/qt/qtappabstractsettingsmanager.h"
#include "statstosendwithautoupdate.h"

AppUpdatesChecksManager::AppUpdatesChecksManager(QSharedPointer<QtAppAbstractSettingsManager> settings,
                                                 QSharedPointer<AppAbstractUiFrontendAsyncLoadManager> loadManager,
                                                 QSharedPointer<QtAppUpdatesManager> updatesManager,
                                                 QSharedPointer<StatsToSendWithAutoUpdate> stats, QObject* parent,
                                                 int intervalMs, Clock clock)
    : QtAppUpdatesChecksManager(std::move(updatesManager), parent, intervalMs, std::move(clock)),
      m_settings(std::move(settings)),
      m_loadManager(std::move(loadManager)),
      m_stats(std::move(stats))
{
    // Settings and load manager may each be null: nothing is connected then, and applySettings()
    // keeps the checks off.
    if (m_settings) {
        connect(m_settings.data(), &QtAppAbstractSettingsManager::valuesChanged, this,
                &AppUpdatesChecksManager::applySettings);
        connect(m_settings.data(), &QtAppAbstractSettingsManager::allValuesChanged, this,
                &AppUpdatesChecksManager::applySettings);
        connect(m_settings.data(), &QtAppAbstractSettingsManager::settingsResetToDefaults, this,
                &AppUpdatesChecksManager::applySettings);
    }
    if (m_loadManager)
        connect(m_loadManager.data(), &AppAbstractUiFrontendAsyncLoadManager::readyChanged, this,
                &AppUpdatesChecksManager::applySettings);
    // Either source may have reached its state before the connections existed, so the current
    // state is applied once here.
    applySettings();
}

void AppUpdatesChecksManager::launchScheduledUpdatesChecks()
{
    // The worker takes the statistics as they are now, without waiting on this thread.
    if (m_stats)
        m_stats->refreshOwnThreadPart();
    QtAppUpdatesChecksManager::launchScheduledUpdatesChecks();
}

void AppUpdatesChecksManager::applySettings()
{
    // No load manager counts as not ready, whatever the setting says.
    const bool ready = m_loadManager && m_loadManager->ready();
    const bool enable =
        ready && m_settings
        && AppUpdatesManager::isSettingOn(m_settings->value(AppSettings::settingName(AppSettings::CheckUpdatesAutomatically)));
    enableAutoCheck(enable);
}
