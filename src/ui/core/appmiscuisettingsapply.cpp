/*
 * Keeps the upload-speed display of the total-progress manager in step with the stored setting.
 * The constructor ties the three change signals of the settings manager to applySettings(), which
 * reads the setting afresh and passes it on, so no copy of the value is held here.
 */
#include "core/appmiscuisettingsapply.h"

#include "app/qt/qtappabstractsettingsmanager.h"
#include "appsettings.h"
#include "core/apptotaldownloadsprogressinsystemuimanager.h"

AppMiscUiSettingsApply::AppMiscUiSettingsApply(QSharedPointer<QtAppAbstractSettingsManager> settings,
                                               QSharedPointer<AppTotalDownloadsProgressInSystemUiManager> progress,
                                               QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_progress(std::move(progress))
{
    if (m_settings) {
        // The manager ignores a value it already has, so any change may re-apply.
        connect(m_settings.data(), &QtAppAbstractSettingsManager::allValuesChanged, this,
                &AppMiscUiSettingsApply::applySettings);
        connect(m_settings.data(), &QtAppAbstractSettingsManager::settingsResetToDefaults, this,
                &AppMiscUiSettingsApply::applySettings);
        connect(m_settings.data(), &QtAppAbstractSettingsManager::valuesChanged, this,
                &AppMiscUiSettingsApply::applySettings);
    }
    // The signals report only later changes, so the stored value has to be applied once at the
    // start.
    applySettings();
}

void AppMiscUiSettingsApply::applySettings()
{
    if (!m_progress || !m_settings)
        return;
    const QString value = m_settings->value(AppSettings::settingName(AppSettings::ShowTotalUploadSpeedInDock));
    // Text that is not a number converts to 0 and so turns the display off; "1" turns it on.
    m_progress->showUploadSpeed(value.toInt(nullptr, 10) != 0);
}
