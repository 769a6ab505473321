/*
 * Lets a peer set and play the engine's notification sounds, and tells it the sound sources on
 * connect and each change of the playing state. Events travel as the enum's key names instead of
 * numbers, converted by the two helpers at the top. processLx first rejects unknown reasons and
 * events, then applies the rules that depend on whether the peer is local.
 */
#include "lxipcuisoundnotificationsmanagerserver.h"

#include <QMetaEnum>

#include "qtapplogstream.h"
#include "settings/abstractuisoundnotificationsmanager.h"

namespace {
const QMetaEnum& soundEvents()
{
    static const QMetaEnum e = QMetaEnum::fromType<AppNotificationEvent::Event>();
    return e;
}

AppNotificationEvent::Event soundEventOf(const QVariant& name)
{
    // The key must match exactly, case included: "DownloadsFailed" is found, while
    // "downloadsfailed" leaves ok false and becomes Unknown.
    bool ok = false;
    const int value = soundEvents().keyToValue(name.toString().toLatin1().constData(), &ok);
    return ok ? AppNotificationEvent::Event(value) : AppNotificationEvent::Unknown;
}
} // namespace

LxIpcUiSoundNotificationsManagerServer::LxIpcUiSoundNotificationsManagerServer(
    QSharedPointer<AbstractUiSoundNotificationsManager> manager, bool localPeer, QObject* parent)
    : QtAbstractLxIpcPart(parent), m_manager(std::move(manager)), m_localPeer(localPeer)
{
    connect(m_manager.data(), &AbstractUiSoundNotificationsManager::isPlayingChanged, this,
            &LxIpcUiSoundNotificationsManagerServer::onIsPlayingChanged);
}

void LxIpcUiSoundNotificationsManagerServer::processLx(QVariantHash hash)
{
    const QString reason = hash.value(QStringLiteral("reason")).toString();
    const bool play = reason == QLatin1String("playSound");
    const bool playIfEnabled = reason == QLatin1String("playSoundIfEnabled");
    const bool setSource = reason == QLatin1String("setSoundSource");
    if (!play && !playIfEnabled && !setSource)
        return;
    // A name that is not found and the name "Unknown" both end here, so the manager is not called
    // with Unknown.
    const auto event = soundEventOf(hash.value(QStringLiteral("event")));
    if (event == AppNotificationEvent::Unknown)
        return;
    if (setSource) {
        const QUrl source = hash.value(QStringLiteral("source")).toUrl();
        // An empty URL is let through for a remote peer too, so it can clear a sound as well as
        // choose a local file.
        if (!m_localPeer && !source.isEmpty() && !source.isLocalFile()) {
            OMX_LOG_DEFAULT << "[LxIpcUiSoundNotificationsManagerServer]: a remote peer may name only local files "
                               "as sounds";
            return;
        }
        m_manager->setSoundSource(event, source);
        return;
    }
    // This test comes after the setSource branch, because a remote peer may still set a source;
    // from here on there are only the two play requests.
    if (!m_localPeer)
        return;
    if (play)
        m_manager->playSound(event);
    else
        m_manager->playSoundIfEnabled(event);
}

void LxIpcUiSoundNotificationsManagerServer::onConnectChanged(bool connected)
{
    QtAbstractLxIpcPart::onConnectChanged(connected);
    if (!connected)
        return;
    QVariantHash sources;
    const auto all = m_manager->soundSources();
    // Each enum value is written as its key name, the same form soundEventOf reads, so a peer can
    // use a received key in its own requests.
    for (auto it = all.constBegin(); it != all.constEnd(); ++it)
        sources.insert(QString::fromLatin1(soundEvents().valueToKey(it.key())), it.value());
    emit sendLx({{QStringLiteral("name"), name()},
                 {QStringLiteral("reason"), QStringLiteral("allSoundSources")},
                 {QStringLiteral("sources"), sources}});
}

void LxIpcUiSoundNotificationsManagerServer::onIsPlayingChanged()
{
    emit sendLx({{QStringLiteral("name"), name()},
                 {QStringLiteral("reason"), QStringLiteral("isPlayingChanged")},
                 {QStringLiteral("value"), m_manager->isPlaying()}});
}
