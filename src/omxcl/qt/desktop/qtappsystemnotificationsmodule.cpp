/*
 * Sets up system notifications by picking a back end and wrapping it in a manager that other code
 * fetches. The setters only record values which initialize(true) reads, so they have to be called
 * before it; a later change does not reach a manager already made. initialize(false) lets the
 * manager go.
 */
#include "qtappsystemnotificationsmodule.h"

#include "app/qt/qtqobjectstracker.h"
#include "qt/misc/notifications/qtappsystemnotificationsmanager.h"
#include "qt/misc/notifications/qtfreedesktopnotificationsmanager.h"
#include "qtapplogstream.h"
#include "qttrayiconnotificationsmanager.h"
#include "windows/uwp/winuniversalappfeatures.h"

QtAppSystemNotificationsModule::QtAppSystemNotificationsModule(QObject* parent)
    : QtAbstractModule(parent), m_bus(QDBusConnection::sessionBus()),
      m_busTimeoutMs(QtFreedesktopNotificationsManager::DefaultTimeoutMs)
{
}

void QtAppSystemNotificationsModule::setAppUserModelId(const std::wstring& id, WinUniversalAppFeatures* features)
{
    m_toastsAppId = id;
    // A plain pointer that is not owned: the object has to live until initialize(true) has used
    // it.
    m_storeFeatures = features;
}

void QtAppSystemNotificationsModule::setTrayIcon(QPointer<QSystemTrayIcon> trayIcon)
{
    m_trayIcon = std::move(trayIcon);
}

void QtAppSystemNotificationsModule::setNotificationsBus(const QDBusConnection& bus, int timeoutMs)
{
    m_bus = bus;
    m_busTimeoutMs = timeoutMs;
}

void QtAppSystemNotificationsModule::initialize(bool init)
{
    // Paired with the call at the end, which an early return in between would skip.
    setInitializeRunning(true, init);
    OMX_LOG_DEFAULT << "[QtAppSystemNotificationsModule]: initialize(" << (init ? 1 : 0) << ") started";
    if (init) {
        QSharedPointer<BaseUiNotificationsManager> backend;
        QString kind;
        // The library's toasts are the desktop's service too: without one,
        // the tray's balloons serve better than toasts nobody shows.
        const bool serviceAvailable = QtFreedesktopNotificationsManager::isAvailable(m_bus, m_busTimeoutMs);
        if (serviceAvailable && m_storeFeatures) {
            // release() hands ownership over to the shared pointer. A null result leaves backend
            // empty, and the next step then tries the service directly.
            backend.reset(m_storeFeatures->createToastsNotificationsManager(m_toastsAppId).release());
            kind = QStringLiteral("the store features library's toasts");
        }
        // A step is taken only while no back end has been found, so their order is the order of
        // preference: with a service but no store features this one wins, even when a tray icon is
        // set.
        if (!backend && serviceAvailable) {
            backend = QSharedPointer<QtFreedesktopNotificationsManager>::create(m_bus, m_appName, m_busTimeoutMs);
            kind = QStringLiteral("the desktop's notification service");
        }
        // The QPointer turns null when the icon is destroyed, so an icon that is already gone is
        // passed over.
        if (!backend && m_trayIcon) {
            backend = QSharedPointer<QtTrayIconNotificationsManager>::create(m_trayIcon);
            kind = QStringLiteral("tray icon balloons");
        }
        if (!backend) {
            OMX_LOG_DEFAULT << "[QtAppSystemNotificationsModule]: no notification service; notifications are off";
        } else {
            OMX_LOG_DEFAULT << "[QtAppSystemNotificationsModule]: notifications through " << kind;
            m_manager = makeTrackedQObject<QtAppSystemNotificationsManager>(backend);
        }
    } else {
        // Drops the module's own reference only: whoever still holds a pointer from manager()
        // keeps the manager alive.
        m_manager.reset();
    }
    OMX_LOG_DEFAULT << "[QtAppSystemNotificationsModule]: initialize(" << (init ? 1 : 0) << ") finished";
    setInitializeRunning(false, init);
}
