/*
 * Keeps a table of sound sources and a playing flag, and passes changes and play calls to the
 * engine as maps. Events cross as enumerator names, translated both ways by one QMetaEnum. An
 * allSoundSources event replaces the table and emits ready.
 */
#include "remoteuisoundnotificationsmanager.h"

#include <QMetaEnum>
#include <QThread>

namespace {
const QMetaEnum& notificationEvents()
{
    static const QMetaEnum e = QMetaEnum::fromType<AppNotificationEvent::Event>();
    return e;
}
} // namespace

RemoteUiSoundNotificationsManager::RemoteUiSoundNotificationsManager(QObject* parent)
    : AbstractUiSoundNotificationsManager(parent)
{
}

void RemoteUiSoundNotificationsManager::send(const QString& reason, AppNotificationEvent::Event e,
                                             const QVariantHash& more)
{
    QVariantHash m = more;
    m.insert(QStringLiteral("name"), name());
    m.insert(QStringLiteral("reason"), reason);
    // A value without an enumerator has a null key, which goes out as an empty string.
    m.insert(QStringLiteral("event"), QString::fromLatin1(notificationEvents().valueToKey(e)));
    emit sendRequest(m);
}

void RemoteUiSoundNotificationsManager::setSoundSource(AppNotificationEvent::Event e, QUrl url)
{
    // Stored before the request leaves, so soundSource() gives the new url without waiting for the
    // engine.
    m_sources.insert(e, url);
    send(QStringLiteral("setSoundSource"), e, {{QStringLiteral("source"), url}});
}

void RemoteUiSoundNotificationsManager::playSound(AppNotificationEvent::Event e)
{
    send(QStringLiteral("playSound"), e);
}

void RemoteUiSoundNotificationsManager::playSoundIfEnabled(AppNotificationEvent::Event e)
{
    send(QStringLiteral("playSoundIfEnabled"), e);
}

void RemoteUiSoundNotificationsManager::processResponse(const QVariantHash& hash)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "processResponse", Qt::QueuedConnection, Q_ARG(QVariantHash, hash));
        return;
    }
    const QString reason = hash.value(QStringLiteral("reason")).toString();
    if (reason == QLatin1String("allSoundSources")) {
        Sources sources;
        const QVariantHash given = hash.value(QStringLiteral("sources")).toHash();
        for (auto it = given.constBegin(); it != given.constEnd(); ++it) {
            bool ok = false;
            const int value = notificationEvents().keyToValue(it.key().toLatin1().constData(), &ok);
            // Names unknown on this side, and Unknown itself, are skipped; the other entries still
            // load.
            if (!ok || value == AppNotificationEvent::Unknown)
                continue;
            sources.insert(AppNotificationEvent::Event(value), it.value().toUrl());
        }
        // Events absent from the snapshot lose their entry.
        m_sources = sources;
        emit ready(true);
    } else if (reason == QLatin1String("isPlayingChanged")) {
        const bool value = hash.value(QStringLiteral("value")).toBool();
        // exchange returns the old value, so a repeated true emits nothing.
        if (m_isPlaying.exchange(value) != value)
            emit isPlayingChanged();
    }
}
