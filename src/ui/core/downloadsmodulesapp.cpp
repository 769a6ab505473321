/*
 * Shows the settings to the downloads modules as live properties and relays the settings manager's
 * change signals. Each read goes to the shared settings manager, so the object and its clones give
 * the same answer at a given moment.
 */
#include "downloadsmodulesapp.h"

#include "app/qt/qtappabstractsettingsmanager.h"
#include "appsettings.h"

DownloadsModulesApp::DownloadsModulesApp(QSharedPointer<QtAppAbstractSettingsManager> settings, int pluginsCallBoundMs,
                                         int pluginsAnswerWaitMs, QObject* parent)
    : QtCloneableObject(parent), m_settings(std::move(settings)), m_pluginsCallBoundMs(pluginsCallBoundMs),
      m_pluginsAnswerWaitMs(pluginsAnswerWaitMs)
{
    if (m_settings) {
        connect(m_settings.data(), &QtAppAbstractSettingsManager::allValuesChanged, this,
                &DownloadsModulesApp::settingsChanged);
        connect(m_settings.data(), &QtAppAbstractSettingsManager::settingsResetToDefaults, this,
                &DownloadsModulesApp::settingsChanged);
        connect(m_settings.data(), &QtAppAbstractSettingsManager::valuesChanged, this,
                &DownloadsModulesApp::settingsChanged);
    }
    // Not filtered by setting: a change of some other value announces this property too, and a
    // listener has to read it again.
    connect(this, &DownloadsModulesApp::settingsChanged, this, &DownloadsModulesApp::pluginsAllowWbCookiesChanged);
}

DownloadsModulesApp::~DownloadsModulesApp() = default;

QtCloneableObject* DownloadsModulesApp::clone() const
{
    // The clone shares the settings manager but has no parent, so the caller owns it.
    return new DownloadsModulesApp(m_settings, m_pluginsCallBoundMs, m_pluginsAnswerWaitMs);
}

bool DownloadsModulesApp::pluginsAllowWbCookies() const
{
    if (!m_settings)
        return false;
    // Text that is no number reads as 0, that is, off.
    return m_settings->value(AppSettings::settingName(AppSettings::PluginsAllowWbCookies)).toInt(nullptr, 10) != 0;
}
