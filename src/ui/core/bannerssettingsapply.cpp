/*
 * Carries one setting over to the remote banner manager. The settings manager's three change
 * signals all lead to the same slot, which reads the setting afresh, so nothing is cached here.
 */
#include "core/bannerssettingsapply.h"

#include "app/qt/qtappabstractsettingsmanager.h"
#include "appsettings.h"
#include "banners/remotebannersmanager.h"

BannersSettingsApply::BannersSettingsApply(QSharedPointer<QtAppAbstractSettingsManager> settings,
                                           QSharedPointer<RemoteBannersManager> banners, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_banners(std::move(banners))
{
    if (m_settings) {
        // The manager ignores a call that changes nothing, so any change may re-apply.
        connect(m_settings.data(), &QtAppAbstractSettingsManager::settingsResetToDefaults, this,
                &BannersSettingsApply::applySettings);
        connect(m_settings.data(), &QtAppAbstractSettingsManager::allValuesChanged, this,
                &BannersSettingsApply::applySettings);
        connect(m_settings.data(), &QtAppAbstractSettingsManager::valuesChanged, this,
                &BannersSettingsApply::applySettings);
    }
    // The signals report later changes only, so the value stored by now is applied here.
    applySettings();
}

BannersSettingsApply::~BannersSettingsApply() = default;

void BannersSettingsApply::applySettings()
{
    if (!m_settings || !m_banners)
        return;
    // Settings are text: "1" or "2" switches banners on, while "0", an empty value or a word reads
    // as 0 and switches them off.
    const QString value = m_settings->value(AppSettings::settingName(AppSettings::ShowSpecialOffers));
    m_banners->setEnabled(value.toInt(nullptr, 10) != 0);
}
