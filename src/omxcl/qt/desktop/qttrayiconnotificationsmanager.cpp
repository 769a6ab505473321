/*
 * Shows notifications as tray balloons and reports how they ended. One balloon is tracked at a
 * time: its id and m_shown are set when it appears, and a click, the timer or the next
 * notification ends it through endNotification(), which raises the event. Calls from other threads
 * are queued to the object's own thread, so this state needs no lock.
 */
#include "qttrayiconnotificationsmanager.h"

#include <QThread>

QtTrayIconNotificationsManager::QtTrayIconNotificationsManager(QPointer<QSystemTrayIcon> trayIcon)
    : m_trayIcon(std::move(trayIcon))
{
    if (m_trayIcon)
        connect(m_trayIcon.data(), &QSystemTrayIcon::messageClicked, this,
                &QtTrayIconNotificationsManager::onMessageClicked);
    // QSystemTrayIcon signals a click but not a closing, so this timer stands in for the latter.
    connect(&m_closeTimer, &QTimer::timeout, this, &QtTrayIconNotificationsManager::onNotificationTimeout);
    m_closeTimer.setSingleShot(true);
}

quint32 QtTrayIconNotificationsManager::nextNotificationId()
{
    // The counter is atomic, so threads that ask at the same moment get different ids: first 1,
    // then 2.
    return m_nextId.fetch_add(1);
}

void QtTrayIconNotificationsManager::showNotification(quint32 id, const NotificationInfo& info)
{
    showNotification(id, QString::fromStdString(info.title), QString::fromStdString(info.text),
                     info.timeoutHintInSeconds);
}

void QtTrayIconNotificationsManager::showNotification(quint32 id, const QString& title, const QString& text)
{
    showNotification(id, title, text, 10);
}

void QtTrayIconNotificationsManager::showNotification(quint32 id, const QString& title, const QString& text,
                                                      int timeoutHintInSeconds)
{
    if (QThread::currentThread() != thread()) {
        // The slot is found by its name and argument types, so a change to its signature has to be
        // made here too.
        QMetaObject::invokeMethod(this, "showNotification", Qt::QueuedConnection, Q_ARG(quint32, id),
                                  Q_ARG(QString, title), Q_ARG(QString, text), Q_ARG(int, timeoutHintInSeconds));
        return;
    }
    // Done before m_currentId is overwritten, so that the event carries the id of the old balloon.
    if (m_shown)
        endNotification(NotificationEvent::Closed);
    if (!m_trayIcon)
        return;
    m_currentId = id;
    m_shown = true;
    // A hint of 5 gives 5000 ms; zero or a negative hint gives 10000.
    const int duration = timeoutHintInSeconds > 0 ? timeoutHintInSeconds * 1000 : 10000;
    m_trayIcon->showMessage(title, text, QSystemTrayIcon::Information, duration);
    m_closeTimer.start(duration);
}

void QtTrayIconNotificationsManager::onMessageClicked()
{
    endNotification(NotificationEvent::Clicked);
}

void QtTrayIconNotificationsManager::onNotificationTimeout()
{
    endNotification(NotificationEvent::Closed);
}

void QtTrayIconNotificationsManager::endNotification(int kind)
{
    // A click on a balloon we no longer track, or a late timer, is ignored.
    if (!m_shown)
        return;
    // Cleared before the event goes out, so a click and a timeout cannot both report the same
    // balloon.
    m_shown = false;
    m_closeTimer.stop();
    raiseEvent(NotificationEvent(m_currentId, kind));
}
