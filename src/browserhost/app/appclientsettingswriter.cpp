/*
 * Listens to the settings mirror and passes its changes and resets on to the stored settings, but
 * only while there is no connection. Each slot decides this anew, so the target can change from
 * one signal to the next.
 */
#include "appclientsettingswriter.h"

#include "appdataaccesshelper.h"
#include "appremotefrontendclientmodule.h"
#include "appsettingsmanager.h"
#include "qt/db/qtappsettingsinmemorymanager.h"

AppClientSettingsWriter::AppClientSettingsWriter(QSharedPointer<AppRemoteFrontendClientModule> frontendClient,
                                                 QSharedPointer<QtAppSettingsInMemoryManager> settings,
                                                 QSharedPointer<AppDataAccessHelper> dataAccess, QObject* parent)
    : QObject(parent), m_frontendClient(std::move(frontendClient)), m_settings(std::move(settings)),
      m_dataAccess(std::move(dataAccess))
{
    if (m_settings) {
        connect(m_settings.data(), &QtAppAbstractSettingsManager::valuesChanged, this,
                &AppClientSettingsWriter::onSettingsValuesChanged);
        connect(m_settings.data(), &QtAppAbstractSettingsManager::settingsResetToDefaults, this,
                &AppClientSettingsWriter::onSettingsResetToDefaults);
    }
}

bool AppClientSettingsWriter::isServerConnected() const
{
    return m_frontendClient && m_frontendClient->isConnected();
}

// The source goes along unchanged, so the stored settings get the same origin as the mirror.
void AppClientSettingsWriter::onSettingsValuesChanged(QtStringsPairVector v, QString source)
{
    if (isServerConnected() || !m_dataAccess)
        return;
    // Fetched for each change and not kept; if it is null, the change is not stored.
    if (const auto stored = m_dataAccess->settingsManager())
        stored->setValues(v, source);
}

void AppClientSettingsWriter::onSettingsResetToDefaults()
{
    if (isServerConnected() || !m_dataAccess)
        return;
    if (const auto stored = m_dataAccess->settingsManager())
        stored->resetToDefaults(QString());
}
