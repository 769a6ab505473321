#pragma once

#include "notifications/appnotificationevent.h"

#include <QHash>
#include <QObject>
#include <QUrl>

// One sound per notification event; an event without one, or with an empty
// URL, is silent.
class AbstractUiSoundNotificationsManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
public:
    using Sources = QHash<AppNotificationEvent::Event, QUrl>;

    explicit AbstractUiSoundNotificationsManager(QObject* parent = nullptr);
    ~AbstractUiSoundNotificationsManager() override;

    Q_INVOKABLE virtual QUrl soundSource(AppNotificationEvent::Event e) const = 0;
    // The whole table, as one snapshot for a remote user interface.
    virtual Sources soundSources() const = 0;
    virtual bool isPlaying() const = 0;

public slots:
    // An empty URL means no sound. No signal follows: read soundSource again.
    virtual void setSoundSource(AppNotificationEvent::Event e, QUrl url) = 0;
    virtual void playSound(AppNotificationEvent::Event e) = 0;
    virtual void playSoundIfEnabled(AppNotificationEvent::Event e) = 0;

signals:
    void isPlayingChanged();
};
