#pragma once

#include "settings/abstractuisoundnotificationsmanager.h"

#include <QMediaPlayer>
#include <QMutex>
#include <QSharedPointer>
#include <atomic>
#include <functional>
#include <memory>

class AbstractSqlDatabaseManager;
class CommonAppCoreHelper;
class PortablePathsMapper;
class QtAppAbstractSettingsManager;
class SoundNotificationsSqlTable;
class UiSoundPlayer;

// Event sounds on the machine that runs the engine, chosen per event and
// kept in "soundNotifications". Lives in the main thread; the getters and
// setSoundSource may be called from any thread, playing moves itself there.
class LocalUiSoundNotificationsManager : public AbstractUiSoundNotificationsManager
{
    Q_OBJECT
public:
    using PlayerFactory = std::function<UiSoundPlayer*(QObject* parent)>;

    explicit LocalUiSoundNotificationsManager(const QSharedPointer<CommonAppCoreHelper>& core,
                                              QObject* parent = nullptr);
    // The mapper may be null; an empty factory plays through Qt Multimedia.
    LocalUiSoundNotificationsManager(QSharedPointer<AbstractSqlDatabaseManager> database,
                                     QSharedPointer<PortablePathsMapper> pathsMapper,
                                     QSharedPointer<QtAppAbstractSettingsManager> settings,
                                     PlayerFactory playerFactory = {}, QObject* parent = nullptr);
    ~LocalUiSoundNotificationsManager() override;

    QUrl soundSource(AppNotificationEvent::Event e) const override;
    Sources soundSources() const override;
    bool isPlaying() const override;

public slots:
    void setSoundSource(AppNotificationEvent::Event e, QUrl url) override;
    void playSound(AppNotificationEvent::Event e) override;
    void playSoundIfEnabled(AppNotificationEvent::Event e) override;

private slots:
    void onMpStateChanged(QMediaPlayer::PlaybackState state);

private:
    bool repostedToOwnThread(void (LocalUiSoundNotificationsManager::*method)(AppNotificationEvent::Event),
                             AppNotificationEvent::Event e);

    QSharedPointer<QtAppAbstractSettingsManager> m_settings;
    PlayerFactory m_playerFactory;
    mutable QMutex m_mutex;
    Sources m_sources;
    std::unique_ptr<SoundNotificationsSqlTable> m_table;
    UiSoundPlayer* m_player = nullptr;
    std::atomic_bool m_playing = false;
};
