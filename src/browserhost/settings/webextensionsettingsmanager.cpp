/*
 * Keeps the extension's settings in memory and in step with the main program's settings mirror, in
 * both directions. Once the settings initializer is ready, the record is loaded from the mirror,
 * whose change signals then lead to reloads. A record given to setSettings() is written back under
 * a source tag, and the slots skip changes that carry this tag, so a write does not come back as a
 * reload. Several pairs of flag and value in the mirror are folded into one field here, where zero
 * or an empty text means off.
 */
#include "webextensionsettingsmanager.h"

#include "app/appclientmodule.h"
#include "app/appclientsettingsinitializer.h"
#include "appsettings.h"
#include "qt/db/qtappsettingsinmemorymanager.h"

namespace {

QString bhKey(AppSettings::Setting setting)
{
    return AppSettings::settingName(setting);
}

QString bhFlag(bool value)
{
    // Both texts survive the way back: loadFromAppSettings() reads a flag as a number and takes
    // anything but 0 as on.
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

WebExtensionSettingsManager::WebExtensionSettingsManager(QSharedPointer<AppClientModule> clientModule, QObject* parent)
    : QObject(parent), m_clientModule(std::move(clientModule))
{
    const auto initializer = m_clientModule ? m_clientModule->settingsInitializer() : nullptr;
    // With no module or no initializer nothing is connected, and the settings keep their defaults
    // until setSettings() is called.
    if (!initializer)
        return;
    // The signal of an initializer that is already done would be missed, so that case is handled
    // at once. initialized() is then emitted inside the constructor, before a caller can connect
    // to it; such a caller has to ask isInitialized().
    if (initializer->isInitialized())
        onSettingsInitialized();
    else
        connect(initializer.data(), &AppClientSettingsInitializer::settingsInitialized, this,
                &WebExtensionSettingsManager::onSettingsInitialized);
}

void WebExtensionSettingsManager::initialize()
{
    if (m_initialized || !m_clientModule)
        return;
    if (const auto initializer = m_clientModule->settingsInitializer())
        initializer->initializeSettings();
}

void WebExtensionSettingsManager::onSettingsInitialized()
{
    // A second run would connect the mirror's signals twice, and each change would then reload
    // twice.
    if (m_initialized)
        return;
    if (const auto mirror = m_clientModule ? m_clientModule->settings() : nullptr) {
        connect(mirror.data(), &QtAppAbstractSettingsManager::allValuesChanged, this,
                &WebExtensionSettingsManager::onSettingsAllValuesChanged);
        connect(mirror.data(), &QtAppAbstractSettingsManager::settingsResetToDefaults, this,
                &WebExtensionSettingsManager::onSettingsAllValuesChanged);
        connect(mirror.data(), &QtAppAbstractSettingsManager::valuesChanged, this,
                &WebExtensionSettingsManager::onSettingsValuesChanged);
    }
    // The first load is silent: listeners learn of it through initialized(), which is emitted
    // after the flag is set so that their slots find isInitialized() true.
    reloadFromAppSettings(false);
    m_initialized = true;
    emit initialized();
}

void WebExtensionSettingsManager::onSettingsAllValuesChanged(QString source)
{
    if (source != changeSource())
        reloadFromAppSettings(true);
}

void WebExtensionSettingsManager::onSettingsValuesChanged(QtStringsPairVector, QString source)
{
    // The changed pairs are not looked at: a change from another source rereads the whole set.
    if (source != changeSource())
        reloadFromAppSettings(true);
}

void WebExtensionSettingsManager::setSettings(const WebExtensionSettings& settings, bool byExtension)
{
    if (settings == m_settings)
        return;
    // Stored before saving, because saveToAppSettings() builds its pairs from m_settings.
    m_settings = settings;
    saveToAppSettings();
    emit settingsChanged(byExtension);
}

void WebExtensionSettingsManager::reloadFromAppSettings(bool notify)
{
    // Kept for comparison, so that a reload caused by a setting that is not read here ends without
    // a signal.
    const WebExtensionSettings before = m_settings;
    loadFromAppSettings();
    if (notify && m_settings != before)
        emit settingsChanged(false);
}

void WebExtensionSettingsManager::loadFromAppSettings()
{
    const auto mirror = m_clientModule ? m_clientModule->settings() : nullptr;
    if (!mirror)
        return;
    const auto text = [&](AppSettings::Setting s) { return mirror->value(bhKey(s)); };
    // Text that is no number reads as 0.
    const auto on = [&](AppSettings::Setting s) { return text(s).toLongLong() != 0; };
    auto& monitor = m_settings.browser.monitor;
    monitor.enable = on(AppSettings::WbInterceptDownloads);
    monitor.allowDownload = on(AppSettings::WbAbortedInterceptedDownloadForwardToBrowser);
    // The size counts only while its flag is on: flag 1 with size 2048 gives 2048, flag 0 with the
    // same size gives 0.
    monitor.skipSmallerThan = on(AppSettings::WbDontInterceptTooSmallDownloads)
        ? uint64_t(text(AppSettings::WbDownloadsTooSmallSizeValue).toLongLong())
        : 0;
    monitor.skipExtensions = on(AppSettings::WbDontInterceptDownloadsWithUnwantedExtensions)
        ? text(AppSettings::WbDownloadsUnwantedExtensionsList).toStdString()
        : std::string();
    monitor.catchExtensions = on(AppSettings::WbInterceptDownloadsWithExtensions)
        ? text(AppSettings::WbDownloadsExtensionsList).toStdString()
        : std::string();
    monitor.skipServersEnabled = on(AppSettings::WbDontInterceptDownloadsFromUnwantedHosts);
    // Read even when the flag is off, since skipServersEnabled carries the flag separately and the
    // list need not be emptied to say so.
    monitor.skipServers = text(AppSettings::WbDownloadsUnwantedHostsList).toStdString();
    monitor.skipIfKeyPressed = on(AppSettings::WbDontInterceptDownloadsIfKeyIsPressed);
}

void WebExtensionSettingsManager::saveToAppSettings()
{
    const auto mirror = m_clientModule ? m_clientModule->settings() : nullptr;
    if (!mirror)
        return;
    const auto& monitor = m_settings.browser.monitor;
    QtStringsPairVector v;
    v.append({bhKey(AppSettings::WbInterceptDownloads), bhFlag(monitor.enable)});
    v.append({bhKey(AppSettings::WbAbortedInterceptedDownloadForwardToBrowser), bhFlag(monitor.allowDownload)});
    v.append({bhKey(AppSettings::WbDontInterceptTooSmallDownloads), bhFlag(monitor.skipSmallerThan != 0)});
    // A limit of 0 only switches the flag off. The size in the mirror is left alone, so the last
    // real value is not overwritten with 0; the lists below are treated the same way.
    if (monitor.skipSmallerThan != 0)
        v.append({bhKey(AppSettings::WbDownloadsTooSmallSizeValue), QString::number(monitor.skipSmallerThan)});
    v.append({bhKey(AppSettings::WbDontInterceptDownloadsWithUnwantedExtensions),
              bhFlag(!monitor.skipExtensions.empty())});
    if (!monitor.skipExtensions.empty())
        v.append({bhKey(AppSettings::WbDownloadsUnwantedExtensionsList),
                  QString::fromStdString(monitor.skipExtensions)});
    v.append({bhKey(AppSettings::WbInterceptDownloadsWithExtensions), bhFlag(!monitor.catchExtensions.empty())});
    if (!monitor.catchExtensions.empty())
        v.append({bhKey(AppSettings::WbDownloadsExtensionsList), QString::fromStdString(monitor.catchExtensions)});
    v.append({bhKey(AppSettings::WbDontInterceptDownloadsFromUnwantedHosts), bhFlag(monitor.skipServersEnabled)});
    if (monitor.skipServersEnabled)
        v.append({bhKey(AppSettings::WbDownloadsUnwantedHostsList), QString::fromStdString(monitor.skipServers)});
    v.append({bhKey(AppSettings::WbDontInterceptDownloadsIfKeyIsPressed), bhFlag(monitor.skipIfKeyPressed)});
    mirror->setValues(v, changeSource());
}
