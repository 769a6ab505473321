#pragma once

#include "qt/misc/qtabstracttoggleswitchsimpleobject.h"
#include "qt/network/qtnetworkinformation.h"

#include <QDBusConnection>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>

class QDBusPendingCallWatcher;
class QtNetlinkRouteWatcher;

// On while the system reports a working Internet connection: NetworkManager's
// connectivity (4 full is online, 3 limited is online with a usable default
// route, 1 none and 2 portal are offline); where NetworkManager is absent,
// answers 0, something unexpected or nothing in time, a default route in the
// kernel's tables means online. Checked whenever the kernel's routes or
// NetworkManager's connectivity or state change, and where the routes cannot
// be followed whenever the network information changes; polled only for what
// no event tells (every 60 s while a bus may carry NetworkManager, every 5 s
// where the routes' changes cannot be followed); lives in its constructing
// thread.
class QtNetworkOnlineStateMonitor : public QtAbstractToggleSwitchSimpleObject
{
    Q_OBJECT
public:
    explicit QtNetworkOnlineStateMonitor(QSharedPointer<QtNetworkInformation> networkInformation,
                                         QObject* parent = nullptr);
    // The bus that carries NetworkManager (the system bus by default) and the
    // folder of the routing tables, for tests.
    QtNetworkOnlineStateMonitor(QSharedPointer<QtNetworkInformation> networkInformation, const QDBusConnection& bus,
                                const QString& procRoot, int dbusTimeoutMs, QObject* parent = nullptr);

    static constexpr int PollIntervalMs = 5000;
    static constexpr int BusPollIntervalMs = 60000;

    bool followsRouteChanges() const;

private slots:
    void onReachabilityChanged();
    void onRoutesChanged();
    void onNetworkManagerPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                           const QStringList& invalidated);
    void forcedCheckOnline();
    void onConnectivityReply(QDBusPendingCallWatcher* watcher);

private:
    void checkOnline();
    void applyOnline(bool online);
    int pollIntervalMs() const;

    QSharedPointer<QtNetworkInformation> m_networkInformation;
    QDBusConnection m_bus;
    QString m_procRoot;
    int m_dbusTimeoutMs;
    QtNetlinkRouteWatcher* m_routeWatcher = nullptr;
    QTimer* m_pollTimer = nullptr;
    QPointer<QDBusPendingCallWatcher> m_pending;
    // A change came while a question was out: ask again on its answer.
    bool m_checkAgain = false;
};
