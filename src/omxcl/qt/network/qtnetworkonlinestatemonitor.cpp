/*
 * Works out whether the computer is online by asking NetworkManager over D-Bus, and falls back to
 * the kernel's default routes when the answer does not settle it. Route events, NetworkManager's
 * property changes, the timer and, without route events, the reachability signal lead to
 * checkOnline(). With a bus the answer comes later in onConnectivityReply(); without one the
 * routes are read at once. Both ways end in applyOnline(), which sets the switch.
 */
#include "qt/network/qtnetworkonlinestatemonitor.h"

#include "qt/network/qtdefaultroutereader.h"
#include "qt/network/qtnetlinkroutewatcher.h"
#include "qtapplogstream.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {
const char* const NmService = "org.freedesktop.NetworkManager";
const char* const NmPath = "/org/freedesktop/NetworkManager";
const char* const NmInterface = "org.freedesktop.NetworkManager";
constexpr uint NmConnectivityLimited = 3;
constexpr uint NmConnectivityFull = 4;
// Never the bus's 25 s default: a hanging NetworkManager must not hold the state.
constexpr int DefaultDBusTimeoutMs = 2000;
}

QtNetworkOnlineStateMonitor::QtNetworkOnlineStateMonitor(QSharedPointer<QtNetworkInformation> networkInformation,
                                                         QObject* parent)
    : QtNetworkOnlineStateMonitor(std::move(networkInformation), QDBusConnection::systemBus(),
                                  QStringLiteral("/proc"), DefaultDBusTimeoutMs, parent)
{
}

QtNetworkOnlineStateMonitor::QtNetworkOnlineStateMonitor(QSharedPointer<QtNetworkInformation> networkInformation,
                                                         const QDBusConnection& bus, const QString& procRoot,
                                                         int dbusTimeoutMs, QObject* parent)
    : QtAbstractToggleSwitchSimpleObject(parent), m_networkInformation(std::move(networkInformation)), m_bus(bus),
      m_procRoot(procRoot), m_dbusTimeoutMs(dbusTimeoutMs)
{
    // Must exist before followsRouteChanges() is called below, which uses the pointer without a
    // test.
    m_routeWatcher = new QtNetlinkRouteWatcher(this);
    connect(m_routeWatcher, &QtNetlinkRouteWatcher::changed, this, &QtNetworkOnlineStateMonitor::onRoutesChanged);
    // The routes' events and NetworkManager's own tell all that Qt's network
    // information would; only without them is its backend worth loading.
    if (m_networkInformation && !followsRouteChanges())
        connect(m_networkInformation.data(), &QtNetworkInformation::reachabilityChanged, this,
                &QtNetworkOnlineStateMonitor::onReachabilityChanged);
    if (m_bus.isConnected())
        m_bus.connect(QLatin1String(NmService), QLatin1String(NmPath), QStringLiteral("org.freedesktop.DBus.Properties"),
                      QStringLiteral("PropertiesChanged"), this,
                      SLOT(onNetworkManagerPropertiesChanged(QString, QVariantMap, QStringList)));
    m_pollTimer = new QTimer(this);
    connect(m_pollTimer, &QTimer::timeout, this, &QtNetworkOnlineStateMonitor::forcedCheckOnline);
    // An interval of 0 leaves the timer stopped: with route events and no bus, the events alone
    // drive the checks.
    if (const int interval = pollIntervalMs(); interval > 0)
        m_pollTimer->start(interval);
    // Without a bus the first state is set before the constructor returns; with one it follows
    // from the event loop.
    checkOnline();
}

bool QtNetworkOnlineStateMonitor::followsRouteChanges() const
{
    return m_routeWatcher->isWatching();
}

int QtNetworkOnlineStateMonitor::pollIntervalMs() const
{
    // Without route events the 5 s poll applies, whether or not there is a bus.
    if (!followsRouteChanges())
        return PollIntervalMs;
    // NetworkManager may change its mind with the routes as they were, and
    // a signal missed (its restart) is not sent again.
    return m_bus.isConnected() ? BusPollIntervalMs : 0;
}

void QtNetworkOnlineStateMonitor::onReachabilityChanged()
{
    checkOnline();
}

void QtNetworkOnlineStateMonitor::onNetworkManagerPropertiesChanged(const QString& interface,
                                                                    const QVariantMap& changed, const QStringList&)
{
    // Changes of other properties do not bear on the state, so they ask no question.
    if (interface == QLatin1String(NmInterface) &&
        (changed.contains(QStringLiteral("Connectivity")) || changed.contains(QStringLiteral("State"))))
        checkOnline();
}

void QtNetworkOnlineStateMonitor::onRoutesChanged()
{
    checkOnline();
}

void QtNetworkOnlineStateMonitor::forcedCheckOnline()
{
    checkOnline();
}

void QtNetworkOnlineStateMonitor::checkOnline()
{
    // One question at a time; its answer asks again.
    if (m_pending) {
        // However many changes come while a question is out, they lead to one more question, not
        // one each.
        m_checkAgain = true;
        return;
    }
    m_checkAgain = false;
    if (!m_bus.isConnected()) {
        applyOnline(QtDefaultRouteReader(m_procRoot).hasDefaultRoute());
        return;
    }
    // The call is asynchronous, so a slow NetworkManager does not block this thread; after the
    // timeout it ends in an error, which leads to the routes.
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(NmService), QLatin1String(NmPath),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << QString::fromLatin1(NmInterface) << QStringLiteral("Connectivity");
    // No parent: the watcher ends itself once answered (see the notifications manager).
    m_pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call, m_dbusTimeoutMs));
    connect(m_pending, &QDBusPendingCallWatcher::finished, this, &QtNetworkOnlineStateMonitor::onConnectivityReply);
    // Bound to the watcher itself, so it is deleted even if this monitor is destroyed before the
    // answer.
    connect(m_pending, &QDBusPendingCallWatcher::finished, m_pending, &QObject::deleteLater);
}

void QtNetworkOnlineStateMonitor::onConnectivityReply(QDBusPendingCallWatcher* watcher)
{
    // The watcher lives on until deleteLater() takes effect; without the clearing, checkOnline()
    // at the end would find it and only set the flag again.
    m_pending.clear();
    const QDBusPendingReply<QDBusVariant> reply = *watcher;
    uint connectivity = 0;
    bool answered = false;
    if (!reply.isError()) {
        const QVariant value = reply.argumentAt<0>().variant();
        // Only an unsigned integer counts as an answer; another type is treated like an error and
        // leaves the decision to the routes.
        if (value.metaType().id() == QMetaType::UInt) {
            connectivity = value.toUInt();
            // 4 switches on, 1 and 2 switch off; 3, 0 and errors go by the default route.
            answered = connectivity != 0;
        }
    }
    // "Limited" is also what NetworkManager says when only its own check
    // server is out of reach: a usable default route makes it online.
    if (answered && connectivity != NmConnectivityLimited)
        applyOnline(connectivity == NmConnectivityFull);
    else
        applyOnline(QtDefaultRouteReader(m_procRoot).hasDefaultRoute());
    if (m_checkAgain)
        checkOnline();
}

void QtNetworkOnlineStateMonitor::applyOnline(bool online)
{
    // Keeps a repeated result out of the log.
    if (online == isSwitchedOn())
        return;
    OMX_LOG_DEFAULT << "[QtNetworkOnlineStateMonitor]: online: " << (online ? 1 : 0);
    setSwitchedOn(online);
}
