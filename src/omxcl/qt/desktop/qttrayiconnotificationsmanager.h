#pragma once

#include "qt/misc/notifications/baseuinotificationsmanager.h"

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

#include <atomic>

// Notifications as balloon messages of the program's tray icon, one at a
// time: a new one ends the one shown before as closed.
class QtTrayIconNotificationsManager : public QObject, public BaseUiNotificationsManager
{
    Q_OBJECT
public:
    explicit QtTrayIconNotificationsManager(QPointer<QSystemTrayIcon> trayIcon);

    quint32 nextNotificationId() override;
    void showNotification(quint32 id, const NotificationInfo& info) override;

    bool isShown() const { return m_shown; }
    int currentDurationMs() const { return m_closeTimer.interval(); }

public slots:
    void showNotification(quint32 id, const QString& title, const QString& text, int timeoutHintInSeconds);
    void showNotification(quint32 id, const QString& title, const QString& text);

protected slots:
    void onMessageClicked();
    void onNotificationTimeout();

private:
    void endNotification(int kind);

    QPointer<QSystemTrayIcon> m_trayIcon;
    std::atomic<quint32> m_nextId{1};
    bool m_shown = false;
    quint32 m_currentId = 0;
    QTimer m_closeTimer;
};
