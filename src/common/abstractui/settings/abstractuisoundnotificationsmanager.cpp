/*
 * Provides construction and destruction; derived classes hold the event sounds and do the playing.
 */
#include "settings/abstractuisoundnotificationsmanager.h"

AbstractUiSoundNotificationsManager::AbstractUiSoundNotificationsManager(QObject* parent) : QObject(parent) {}

AbstractUiSoundNotificationsManager::~AbstractUiSoundNotificationsManager() = default;
