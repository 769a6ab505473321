/*
 * Answers whether the automatic shutdown must wait by asking the sounds manager at that moment,
 * and re-emits its playing signal as stateChanged so that listeners know when to ask again.
 */
#include "settings/appabstractuibackendautoshutdownpreventer.h"

#include "settings/abstractuisoundnotificationsmanager.h"

AppAbstractUiBackendAutoShutdownPreventer::AppAbstractUiBackendAutoShutdownPreventer(
    QSharedPointer<AbstractUiSoundNotificationsManager> sounds, QObject* parent)
    : QtAppAutoShutdownPreventObject(parent), m_sounds(std::move(sounds))
{
    // The manager must not be null, as preventsAutoShutdown() also uses it unchecked.
    connect(m_sounds.data(), &AbstractUiSoundNotificationsManager::isPlayingChanged, this,
            &QtAppAutoShutdownPreventObject::stateChanged);
}

AppAbstractUiBackendAutoShutdownPreventer::~AppAbstractUiBackendAutoShutdownPreventer() = default;

bool AppAbstractUiBackendAutoShutdownPreventer::preventsAutoShutdown() const
{
    return m_sounds->isPlaying();
}
