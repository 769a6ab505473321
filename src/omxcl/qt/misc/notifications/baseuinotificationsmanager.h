#pragma once

#include "qt/misc/omxraisesvaevents.h"
#include "qt/misc/omxvaevent.h"

#include <QtGlobal>

#include <string>

// A notification back end. Reports clicks and closings as NotificationEvent
// to its listeners. Uses no Qt types in its records so that a back end of
// another library can share it.
class BaseUiNotificationsManager : public omxRaisesVaEvents
{
public:
    struct NotificationEvent : omxVaEvent
    {
        enum Kind
        {
            Clicked = 0,
            Closed = 1,
        };
        NotificationEvent(quint32 notificationId, int eventKind) : id(notificationId), kind(eventKind) {}
        quint32 id = 0;
        int kind = Clicked;
    };

    struct NotificationInfo
    {
        std::string title; // UTF-8
        std::string text; // UTF-8
        std::string details; // not shown by our back ends
        int timeoutHintInSeconds = 0;
    };

    ~BaseUiNotificationsManager() override = default;
    virtual quint32 nextNotificationId() = 0;
    virtual void showNotification(quint32 id, const NotificationInfo& info) = 0;
    virtual void onMainWindowStateChanged(bool isActive) { Q_UNUSED(isActive); }
};
