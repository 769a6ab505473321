/*
 * Declares a module that exists for the whole run but whose notifications object lives only
 * between initialize(true) and initialize(false). Its collaborators come in through the
 * constructor and are first used on start.
 */
#pragma once

#include <QPointer>
#include <QSharedPointer>
#include <functional>

#include "app/qt/qtabstractmodule.h"

class AbstractIncomingDownloadsProcessor;
class AppAbstractUiFrontendModule;
class AppDownloadsNotifications;
class CommonAppCoreHelper;
class QtAppSystemNotificationsModule;

// The module "Notifications": download notifications, made only when the
// system-notifications module found a back end.
class AppNotificationsModule : public QtAbstractModule
{
    Q_OBJECT

public:
    AppNotificationsModule(QWeakPointer<CommonAppCoreHelper> core,
                           QSharedPointer<QtAppSystemNotificationsModule> systemNotifications,
                           QSharedPointer<AppAbstractUiFrontendModule> frontend,
                           std::function<AbstractIncomingDownloadsProcessor*()> incoming, QObject* parent = nullptr);
    ~AppNotificationsModule() override;

    // Null before the start, after the stop, and when no notification manager was available, so
    // callers must test it.
    QSharedPointer<AppDownloadsNotifications> downloadsNotifications() const { return m_notifications; }

public slots:
    void initialize(bool init) override;

private:
    // Weak, so this module does not keep the core alive.
    QWeakPointer<CommonAppCoreHelper> m_core;
    QSharedPointer<QtAppSystemNotificationsModule> m_systemNotifications;
    QSharedPointer<AppAbstractUiFrontendModule> m_frontend;
    // May be empty, and may return null; the result is a plain pointer that this module does not
    // own.
    std::function<AbstractIncomingDownloadsProcessor*()> m_incoming;
    QSharedPointer<AppDownloadsNotifications> m_notifications;
};
