/*
 * Puts a QObject face on a shared notification back end. A caller draws an id from
 * nextNotificationId(), passes it to showNotification() and later matches it against clicked(id)
 * and closed(id). Events of the back end arrive through onEvent(), in the thread that raises them.
 */
#pragma once

#include "qt/misc/omxconsumesvaevents.h"

#include <QMetaType>
#include <QObject>
#include <QSharedPointer>

class BaseUiNotificationsManager;

// The program's notifications over one back end: shows them from any thread
// and turns the back end's events into clicked(id) and closed(id).
class QtAppSystemNotificationsManager : public QObject, public omxConsumesVaEvents
{
    Q_OBJECT
public:
    struct NotificationInfo
    {
        QString title;
        QString text;
        QString details;
        int timeoutHintInSeconds = 0;
    };

    explicit QtAppSystemNotificationsManager(QSharedPointer<BaseUiNotificationsManager> backend,
                                             QObject* parent = nullptr);
    ~QtAppSystemNotificationsManager() override;

    quint32 nextNotificationId();
    QSharedPointer<BaseUiNotificationsManager> backend() const { return m_backend; }

    void onEvent(omxRaisesVaEvents* raiser, const omxVaEvent* event) override;

public slots:
    void showNotification(quint32 id, const QtAppSystemNotificationsManager::NotificationInfo& ni);
    void onMainWindowStateChanged(bool isActive);

signals:
    void clicked(quint32 id);
    void closed(quint32 id);

private:
    QSharedPointer<BaseUiNotificationsManager> m_backend;
};

// Makes the struct known to Qt's meta-type system, so that it can be held in a QVariant and copied
// into a queued showNotification() call.
Q_DECLARE_METATYPE(QtAppSystemNotificationsManager::NotificationInfo)
