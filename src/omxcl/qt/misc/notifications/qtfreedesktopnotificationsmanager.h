#pragma once

#include "qt/misc/notifications/baseuinotificationsmanager.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QHash>
#include <QObject>

#include <atomic>

class QDBusPendingCallWatcher;

// Notifications of the desktop's org.freedesktop.Notifications service. Our
// ids are mapped to the server's; signals for other ids or from another
// sender than the one that answered are ignored. Lives in one thread and
// re-posts calls from others.
class QtFreedesktopNotificationsManager : public QObject, public QDBusContext, public BaseUiNotificationsManager
{
    Q_OBJECT
public:
    explicit QtFreedesktopNotificationsManager(const QDBusConnection& bus, const QString& appName,
                                               int timeoutMs = DefaultTimeoutMs, QObject* parent = nullptr);
    ~QtFreedesktopNotificationsManager() override;

    // The service has an owner or can be started; asks with a short time-out.
    static bool isAvailable(const QDBusConnection& bus, int timeoutMs = DefaultTimeoutMs);

    // How a notification's time-out hint becomes the server's expire time.
    enum class Duration
    {
        // the hint in milliseconds; no hint: the server's default
        FromHint,
        // as toasts do: the server's default, "long" from LongFromSeconds on
        Toast,
    };
    void setDuration(Duration duration) { m_duration = duration; }
    static int expireTimeoutMs(Duration duration, int timeoutHintInSeconds);

    quint32 nextNotificationId() override;
    void showNotification(quint32 id, const NotificationInfo& info) override;

    static constexpr int DefaultTimeoutMs = 2000;
    static constexpr int LongFromSeconds = 15;
    static constexpr int LongDurationMs = 25000;

public slots:
    void showNotification(quint32 id, const QString& title, const QString& text, int timeoutHintInSeconds);

private slots:
    void onActionInvoked(uint serverId, const QString& actionKey);
    void onNotificationClosed(uint serverId, uint reason);

private:
    void onNotifyReply(QDBusPendingCallWatcher* watcher, quint32 id);
    // Our id of a server id when the current signal comes from the sender that answered.
    bool takeOurId(uint serverId, quint32* id, bool forget);

    struct Shown
    {
        quint32 id = 0;
        QString sender;
    };

    QDBusConnection m_bus;
    QString m_appName;
    int m_timeoutMs;
    Duration m_duration = Duration::FromHint;
    std::atomic<quint32> m_nextId{1};
    QHash<uint, Shown> m_shown;
};
