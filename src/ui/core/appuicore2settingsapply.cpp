/*
 * Carries two settings over to the torrent folder import, once at construction and again after a
 * relevant change. The signals serve only as triggers: apply() reads both values afresh from the
 * settings manager, so it does not matter which signal came or what values it carried.
 */
#include "core/appuicore2settingsapply.h"

#include "app/qt/qtappabstractsettingsmanager.h"
#include "appsettings.h"
#include "torrentsfolder/btincomingdownloadsfromfolder.h"

AppUiCore2SettingsApply::AppUiCore2SettingsApply(QSharedPointer<QtAppAbstractSettingsManager> settings,
                                                 QSharedPointer<BtIncomingDownloadsFromFolder> folderImport,
                                                 QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_folderImport(std::move(folderImport))
{
    if (m_settings) {
        connect(m_settings.data(), &QtAppAbstractSettingsManager::allValuesChanged, this,
                &AppUiCore2SettingsApply::onSettingsAllValuesChanged);
        connect(m_settings.data(), &QtAppAbstractSettingsManager::settingsResetToDefaults, this,
                &AppUiCore2SettingsApply::onSettingsAllValuesChanged);
        connect(m_settings.data(), &QtAppAbstractSettingsManager::valuesChanged, this,
                &AppUiCore2SettingsApply::onSettingsValuesChanged);
    }
    // The import gets the current values now, without waiting for a first change.
    apply();
}

void AppUiCore2SettingsApply::onSettingsAllValuesChanged(QString)
{
    apply();
}

void AppUiCore2SettingsApply::onSettingsValuesChanged(QtStringsPairVector v, QString)
{
    const QString folder = AppSettings::settingName(AppSettings::TorrentsFolder);
    const QString silent = AppSettings::settingName(AppSettings::ForceSilentDownloadsFromTorrentFolder);
    // One match is enough, as apply() handles both settings; going on would apply them twice when
    // both are in the list.
    for (const auto& pair : v) {
        if (pair.first == folder || pair.first == silent) {
            apply();
            return;
        }
    }
}

void AppUiCore2SettingsApply::apply()
{
    if (!m_settings || !m_folderImport)
        return;
    m_folderImport->changePath(m_settings->value(AppSettings::settingName(AppSettings::TorrentsFolder)));
    const QString silent = m_settings->value(AppSettings::settingName(AppSettings::ForceSilentDownloadsFromTorrentFolder));
    // A non-zero number turns the flag on; text that is no number, such as "true", converts to 0
    // and leaves it off.
    m_folderImport->setForceSilent(silent.toInt(nullptr, 10) != 0);
}
