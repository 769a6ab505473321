#pragma once

#include "qt/misc/notifications/baseuinotificationsmanager.h"
#include "qt/misc/omxconsumesvaevents.h"

#include <QString>

#include <memory>

class QDBusConnection;
class QtFreedesktopNotificationsManager;

// Toasts on Linux: the desktop's org.freedesktop.Notifications, spoken by
// the program's one client of it with the toasts' durations. A click gives
// reason 0, a closing reason 1. There is no handler object per toast: the
// client matches the server's signals by id and sender, and whatever comes
// after this manager is gone reaches nothing. Use and destroy it in the
// thread that made it.
class LinuxToastsNotificationsManager : public BaseUiNotificationsManager, public omxConsumesVaEvents
{
public:
    LinuxToastsNotificationsManager(const QDBusConnection& bus, const QString& appName);
    ~LinuxToastsNotificationsManager() override;

    quint32 nextNotificationId() override;
    void showNotification(quint32 id, const NotificationInfo& info) override;

    void onEvent(omxRaisesVaEvents* raiser, const omxVaEvent* event) override;

private:
    std::unique_ptr<QtFreedesktopNotificationsManager> m_client;
};
