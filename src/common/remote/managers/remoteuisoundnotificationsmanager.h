#pragma once

#include <QVariantHash>
#include <atomic>

#include "settings/abstractuisoundnotificationsmanager.h"

// Event sounds played by an engine in another process. The table is the
// engine's last snapshot, with this side's own changes put in at once.
class RemoteUiSoundNotificationsManager : public AbstractUiSoundNotificationsManager
{
    Q_OBJECT
public:
    static QString name() { return QStringLiteral("uiSoundNotifManager"); }

    explicit RemoteUiSoundNotificationsManager(QObject* parent = nullptr);

    QUrl soundSource(AppNotificationEvent::Event e) const override { return m_sources.value(e); }
    Sources soundSources() const override { return m_sources; }
    bool isPlaying() const override { return m_isPlaying; }

public slots:
    void setSoundSource(AppNotificationEvent::Event e, QUrl url) override;
    void playSound(AppNotificationEvent::Event e) override;
    void playSoundIfEnabled(AppNotificationEvent::Event e) override;
    void processResponse(const QVariantHash& hash);

signals:
    void ready(bool isReady);
    void sendRequest(QVariantHash hash);

private:
    void send(const QString& reason, AppNotificationEvent::Event e, const QVariantHash& more = {});

    Sources m_sources;
    std::atomic_bool m_isPlaying = false;
};
