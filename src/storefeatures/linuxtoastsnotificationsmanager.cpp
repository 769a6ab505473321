/*
 * Forwards toasts to an owned notification client and passes that client's events on to this
 * manager's own listeners, with their ids unchanged.
 */
#include "linuxtoastsnotificationsmanager.h"

#include "qt/misc/notifications/qtfreedesktopnotificationsmanager.h"

LinuxToastsNotificationsManager::LinuxToastsNotificationsManager(const QDBusConnection& bus, const QString& appName)
    : m_client(std::make_unique<QtFreedesktopNotificationsManager>(bus, appName))
{
    m_client->setDuration(QtFreedesktopNotificationsManager::Duration::Toast);
    m_client->addListener(this);
}

LinuxToastsNotificationsManager::~LinuxToastsNotificationsManager()
{
    // Leaves the listener list before the client member is destroyed, so no event can reach a
    // half-destroyed manager.
    m_client->removeListener(this);
}

quint32 LinuxToastsNotificationsManager::nextNotificationId()
{
    return m_client->nextNotificationId();
}

void LinuxToastsNotificationsManager::showNotification(quint32 id, const NotificationInfo& info)
{
    m_client->showNotification(id, info);
}

void LinuxToastsNotificationsManager::onEvent(omxRaisesVaEvents* raiser, const omxVaEvent* event)
{
    // The client raises with the ids it was given, which are ours.
    const auto* notification = dynamic_cast<const NotificationEvent*>(event);
    // A failed cast gives null, so events of other kinds or from other raisers are dropped.
    if (raiser != m_client.get() || !notification)
        return;
    raiseEvent(*notification);
}
