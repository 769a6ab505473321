/*
 * Copies one stored setting into the incoming-downloads processor, once on construction and again
 * when the settings manager reports a change that may touch it. The three change signals all end
 * in applySettings(), which reads the value afresh instead of taking it from the signal, so the
 * order in which they arrive does not matter.
 */
#include "uifrontendincomingdownloadssettingsapply.h"

#include "app/qt/qtappabstractsettingsmanager.h"
#include "appsettings.h"
#include "uifrontendincomingdownloadsprocessor.h"

UiFrontendIncomingDownloadsSettingsApply::UiFrontendIncomingDownloadsSettingsApply(
    QSharedPointer<QtAppAbstractSettingsManager> settings,
    QSharedPointer<UiFrontendIncomingDownloadsProcessor> processor, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_processor(std::move(processor))
{
    if (m_settings) {
        auto* s = m_settings.data();
        connect(s, &QtAppAbstractSettingsManager::allValuesChanged, this,
                &UiFrontendIncomingDownloadsSettingsApply::onSettingsAllValuesChanged);
        connect(s, &QtAppAbstractSettingsManager::settingsResetToDefaults, this,
                &UiFrontendIncomingDownloadsSettingsApply::onSettingsAllValuesChanged);
        connect(s, &QtAppAbstractSettingsManager::valuesChanged, this,
                &UiFrontendIncomingDownloadsSettingsApply::onSettingsValuesChanged);
    }
    // The signals tell only of later changes, so the value already stored has to be read here.
    applySettings();
}

QString UiFrontendIncomingDownloadsSettingsApply::settingName()
{
    return AppSettings::settingName(AppSettings::SilentModeForNewDownloads);
}

void UiFrontendIncomingDownloadsSettingsApply::applySettings()
{
    if (!m_settings || !m_processor)
        return;
    bool ok = false;
    // "1" and "-1" switch silent mode on; "0", an empty text and one that is no decimal int switch
    // it off.
    const int value = m_settings->value(settingName()).toInt(&ok, 10);
    m_processor->setSilentMode(ok && value != 0);
}

void UiFrontendIncomingDownloadsSettingsApply::onSettingsAllValuesChanged(QString)
{
    applySettings();
}

void UiFrontendIncomingDownloadsSettingsApply::onSettingsValuesChanged(QtStringsPairVector v, QString)
{
    const QString name = settingName();
    for (const auto& pair : std::as_const(v)) {
        // One match is enough: applySettings() reads the current value from the manager, not the
        // one in the pair.
        if (pair.first == name) {
            applySettings();
            return;
        }
    }
}
