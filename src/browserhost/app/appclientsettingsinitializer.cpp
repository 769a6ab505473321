/*
 * Turns two events into one lasting state: the settings part getting ready, or a caller asking for
 * the stored settings. Whichever comes first sets the flag and emits the signal, and the other
 * then does nothing.
 */
#include "appclientsettingsinitializer.h"

#include "appdataaccesshelper.h"
#include "appremotefrontendclientlxipcprocessor.h"
#include "appremotefrontendclientmodule.h"
#include "appsettingsmanager.h"
#include "qt/db/qtappsettingsinmemorymanager.h"
#include "qtabstractlxipcpart.h"

AppClientSettingsInitializer::AppClientSettingsInitializer(
    QSharedPointer<AppRemoteFrontendClientModule> frontendClient, QSharedPointer<QtAppSettingsInMemoryManager> settings,
    QSharedPointer<AppDataAccessHelper> dataAccess, QObject* parent)
    : QObject(parent), m_frontendClient(std::move(frontendClient)), m_settings(std::move(settings)),
      m_dataAccess(std::move(dataAccess))
{
    // If the part is ready already, the signal goes out inside this constructor, before a caller
    // can connect. Callers should therefore ask isInitialized first.
    const auto registry = m_frontendClient
        ? m_frontendClient->m_parts.registry.dynamicCast<AppRemoteFrontendClientLxIpcProcessor>()
        : nullptr;
    if (const auto part = registry ? registry->settingsPart() : nullptr) {
        connect(part.data(), &QtAbstractLxIpcPart::readyStateChanged, this,
                &AppClientSettingsInitializer::onLxIpcSettingsReadyStateChanged);
        // The part may have got ready while the module was still starting.
        if (part->isReady())
            onLxIpcSettingsReadyStateChanged(true);
    }
}

void AppClientSettingsInitializer::onLxIpcSettingsReadyStateChanged(bool isReady)
{
    // Losing readiness does not clear the flag, so a reconnection emits nothing new.
    if (isReady && !m_initialized)
        markInitialized();
}

void AppClientSettingsInitializer::initializeSettings()
{
    if (m_initialized)
        return;
    // With no database the mirror stays as it is, but the signal still follows.
    const QSharedPointer<AppSettingsManager> stored = m_dataAccess ? m_dataAccess->settingsManager() : nullptr;
    if (stored && m_settings) {
        m_settings->setDefaultValues(stored->defaultValues());
        m_settings->setAllValues(stored->values(), QStringLiteral("AppClientSettingsInitializer"));
    }
    markInitialized();
}

void AppClientSettingsInitializer::markInitialized()
{
    m_initialized = true;
    emit settingsInitialized();
}
