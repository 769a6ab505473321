/*
 * Links Qt code to a notification back end in both directions. Calls that show something move to
 * this object's thread and are passed on, while back end events return through onEvent as the
 * clicked and closed signals. Without a back end the calls do nothing and the id is 0.
 */
#include "qt/misc/notifications/qtappsystemnotificationsmanager.h"

#include "qt/misc/notifications/baseuinotificationsmanager.h"

#include <QThread>

QtAppSystemNotificationsManager::QtAppSystemNotificationsManager(QSharedPointer<BaseUiNotificationsManager> backend,
                                                                 QObject* parent)
    : QObject(parent), m_backend(std::move(backend))
{
    // A call queued by name has to copy its argument, which needs the type registered under the
    // name that Q_ARG spells.
    if (!QMetaType::fromName("QtAppSystemNotificationsManager::NotificationInfo").isValid())
        qRegisterMetaType<NotificationInfo>("QtAppSystemNotificationsManager::NotificationInfo");
    if (m_backend)
        m_backend->addListener(this);
}

QtAppSystemNotificationsManager::~QtAppSystemNotificationsManager()
{
    // The back end is shared and can outlive this object, so it must not keep the pointer.
    if (m_backend)
        m_backend->removeListener(this);
}

quint32 QtAppSystemNotificationsManager::nextNotificationId()
{
    // Runs on the caller's thread, because the id is needed as a return value.
    return m_backend ? m_backend->nextNotificationId() : 0;
}

void QtAppSystemNotificationsManager::showNotification(quint32 id, const NotificationInfo& ni)
{
    if (QThread::currentThread() != thread()) {
        // As the threads differ, the automatic connection queues the call, and this returns before
        // anything is shown.
        QMetaObject::invokeMethod(this, "showNotification", Qt::AutoConnection, Q_ARG(quint32, id),
                                  Q_ARG(QtAppSystemNotificationsManager::NotificationInfo, ni));
        return;
    }
    if (!m_backend)
        return;
    BaseUiNotificationsManager::NotificationInfo info;
    info.title = ni.title.toStdString();
    info.text = ni.text.toStdString();
    info.details = ni.details.toStdString();
    info.timeoutHintInSeconds = ni.timeoutHintInSeconds;
    m_backend->showNotification(id, info);
}

void QtAppSystemNotificationsManager::onMainWindowStateChanged(bool isActive)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "onMainWindowStateChanged", Qt::AutoConnection, Q_ARG(bool, isActive));
        return;
    }
    if (m_backend)
        m_backend->onMainWindowStateChanged(isActive);
}

void QtAppSystemNotificationsManager::onEvent(omxRaisesVaEvents*, const omxVaEvent* event)
{
    // Listeners receive the base event type, so other events are filtered out here.
    const auto* e = dynamic_cast<const BaseUiNotificationsManager::NotificationEvent*>(event);
    if (!e)
        return;
    if (e->kind == BaseUiNotificationsManager::NotificationEvent::Clicked)
        emit clicked(e->id);
    else if (e->kind == BaseUiNotificationsManager::NotificationEvent::Closed)
        emit closed(e->id);
}
