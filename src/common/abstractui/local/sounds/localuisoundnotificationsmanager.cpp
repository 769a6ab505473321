/*
 * Keeps the sound chosen for each event in a map read once from the table, and plays it through a
 * player made anew for each sound. The map is shared between threads under the mutex and the
 * playing flag is atomic, while the player is used in the object's own thread alone. A play
 * request looks up the event's url and hands it to a player from the factory, whose state changes
 * come back through onMpStateChanged.
 */
#include "sounds/localuisoundnotificationsmanager.h"

#include "appsettings.h"
#include "appsettingsmanager.h"
#include "commonappcorehelper.h"
#include "portableversionmanager.h"
#include "qt/db/multithreadedsqldatabasemanager.h"
#include "sounds/soundnotificationssqltable.h"
#include "sounds/uiqtmediasoundplayer.h"

#include <QMutexLocker>
#include <QThread>

LocalUiSoundNotificationsManager::LocalUiSoundNotificationsManager(const QSharedPointer<CommonAppCoreHelper>& core,
                                                                   QObject* parent)
    : LocalUiSoundNotificationsManager(core->databaseManager(),
                                       core->portableVersionManager() ? core->portableVersionManager()->pathsMapper()
                                                                      : QSharedPointer<PortablePathsMapper>(),
                                       core->settingsManager(), {}, parent)
{
}

LocalUiSoundNotificationsManager::LocalUiSoundNotificationsManager(
    QSharedPointer<AbstractSqlDatabaseManager> database, QSharedPointer<PortablePathsMapper> pathsMapper,
    QSharedPointer<QtAppAbstractSettingsManager> settings, PlayerFactory playerFactory, QObject* parent)
    : AbstractUiSoundNotificationsManager(parent), m_settings(std::move(settings)),
      m_playerFactory(std::move(playerFactory)),
      m_table(std::make_unique<SoundNotificationsSqlTable>(std::move(database), std::move(pathsMapper)))
{
    // Calling an empty std::function would throw, so the default is put in here.
    if (!m_playerFactory)
        m_playerFactory = [](QObject* parent) -> UiSoundPlayer* { return new UiQtMediaSoundPlayer(parent); };
    m_sources = m_table->readAll();
}

// Defined here because destroying the unique_ptr needs the complete table type.
LocalUiSoundNotificationsManager::~LocalUiSoundNotificationsManager() = default;

QUrl LocalUiSoundNotificationsManager::soundSource(AppNotificationEvent::Event e) const
{
    QMutexLocker lock(&m_mutex);
    return m_sources.value(e);
}

AbstractUiSoundNotificationsManager::Sources LocalUiSoundNotificationsManager::soundSources() const
{
    QMutexLocker lock(&m_mutex);
    return m_sources;
}

bool LocalUiSoundNotificationsManager::isPlaying() const
{
    return m_playing;
}

void LocalUiSoundNotificationsManager::setSoundSource(AppNotificationEvent::Event e, QUrl url)
{
    {
        // The lock covers the map alone, so readers do not wait for the database write below.
        QMutexLocker lock(&m_mutex);
        QUrl& stored = m_sources[e];
        if (stored == url)
            return;
        stored = url;
    }
    // A failed write leaves the choice in force until the program ends.
    m_table->writeSource(e, url);
}

bool LocalUiSoundNotificationsManager::repostedToOwnThread(
    void (LocalUiSoundNotificationsManager::*method)(AppNotificationEvent::Event), AppNotificationEvent::Event e)
{
    if (QThread::currentThread() == thread())
        return false;
    // With this object as context, the queued call is dropped if the object is destroyed first.
    // Otherwise the method starts over in the right thread, where the check above gives false.
    QMetaObject::invokeMethod(this, [this, method, e] { (this->*method)(e); }, Qt::QueuedConnection);
    return true;
}

void LocalUiSoundNotificationsManager::playSound(AppNotificationEvent::Event e)
{
    if (repostedToOwnThread(&LocalUiSoundNotificationsManager::playSound, e))
        return;
    const QUrl url = soundSource(e);
    // An event without a usable sound returns before the player is replaced, so a sound already
    // playing goes on.
    if (!url.isValid())
        return;
    if (m_player) {
        // Cut off first, so the old player's stop does not reach onMpStateChanged.
        disconnect(m_player, nullptr, this, nullptr);
        if (m_playing.exchange(false))
            m_player->stop();
        delete m_player;
    }
    m_player = m_playerFactory(this);
    connect(m_player, &UiSoundPlayer::playbackStateChanged, this, &LocalUiSoundNotificationsManager::onMpStateChanged);
    m_player->play(url);
}

void LocalUiSoundNotificationsManager::playSoundIfEnabled(AppNotificationEvent::Event e)
{
    if (repostedToOwnThread(&LocalUiSoundNotificationsManager::playSoundIfEnabled, e))
        return;
    // Read after the repost, so a queued request follows the setting as it is when the call runs.
    if (m_settings->value(AppSettings::settingName(AppSettings::EnableSoundNotifications)).toInt() != 0)
        playSound(e);
}

void LocalUiSoundNotificationsManager::onMpStateChanged(QMediaPlayer::PlaybackState state)
{
    const bool playing = state == QMediaPlayer::PlayingState;
    // Paused and stopped both count as not playing: playing to paused emits, while paused to
    // stopped finds false already there and stays quiet.
    if (m_playing.exchange(playing) != playing)
        emit isPlayingChanged();
}
