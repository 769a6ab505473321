/*
 * Sends Notify calls over D-Bus without blocking and turns the server's signals into Clicked and
 * Closed events. The reply to Notify brings the server's own id, which onNotifyReply() files in
 * m_shown next to ours. The signals carry the server's id, so takeOurId() looks it up there before
 * an event is raised. m_shown has no lock because it is used in the object's own thread alone, to
 * which showNotification() re-posts calls from others.
 */
#include "qt/misc/notifications/qtfreedesktopnotificationsmanager.h"

#include "qtapplogstream.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QThread>

namespace {
const QString NotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString NotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString NotificationsInterface = QStringLiteral("org.freedesktop.Notifications");
}

QtFreedesktopNotificationsManager::QtFreedesktopNotificationsManager(const QDBusConnection& bus,
                                                                     const QString& appName, int timeoutMs,
                                                                     QObject* parent)
    : QObject(parent), m_bus(bus), m_appName(appName), m_timeoutMs(timeoutMs)
{
    // The slots are found by their text signature, so a change of name or parameter types in the
    // header must be repeated here and in the destructor. Subscribing in the constructor means
    // that no signal for a later Notify is missed.
    m_bus.connect(NotificationsService, NotificationsPath, NotificationsInterface, QStringLiteral("ActionInvoked"),
                  this, SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(NotificationsService, NotificationsPath, NotificationsInterface,
                  QStringLiteral("NotificationClosed"), this, SLOT(onNotificationClosed(uint, uint)));
}

QtFreedesktopNotificationsManager::~QtFreedesktopNotificationsManager()
{
    m_bus.disconnect(NotificationsService, NotificationsPath, NotificationsInterface, QStringLiteral("ActionInvoked"),
                     this, SLOT(onActionInvoked(uint, QString)));
    m_bus.disconnect(NotificationsService, NotificationsPath, NotificationsInterface,
                     QStringLiteral("NotificationClosed"), this, SLOT(onNotificationClosed(uint, uint)));
}

// Blocks the caller for up to two questions to the bus, each limited by timeoutMs: with the
// default of 2000 that is about 4 seconds at worst.
bool QtFreedesktopNotificationsManager::isAvailable(const QDBusConnection& bus, int timeoutMs)
{
    if (!bus.isConnected())
        return false;
    const auto ask = [&](const QString& member, const QVariantList& args) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), member);
        call.setArguments(args);
        return bus.call(call, QDBus::Block, timeoutMs);
    };
    const QDBusMessage owner = ask(QStringLiteral("NameHasOwner"), {NotificationsService});
    // An error or a time-out also comes back as a message, but not as a ReplyMessage, so it counts
    // as "no owner" and the second question follows.
    if (owner.type() == QDBusMessage::ReplyMessage && !owner.arguments().isEmpty() &&
        owner.arguments().first().toBool())
        return true;
    // A service without an owner is still usable when the bus can start it on the first call.
    const QDBusMessage activatable = ask(QStringLiteral("ListActivatableNames"), {});
    return activatable.type() == QDBusMessage::ReplyMessage && !activatable.arguments().isEmpty() &&
           activatable.arguments().first().toStringList().contains(NotificationsService);
}

// FromHint turns 10 into 10000 and 0 or less into -1. Toast ignores the exact hint: 14 gives -1,
// while 15 and 60 both give 25000.
int QtFreedesktopNotificationsManager::expireTimeoutMs(Duration duration, int timeoutHintInSeconds)
{
    // -1 lets the server choose its default duration.
    if (duration == Duration::Toast)
        return timeoutHintInSeconds >= LongFromSeconds ? LongDurationMs : -1;
    return timeoutHintInSeconds > 0 ? timeoutHintInSeconds * 1000 : -1;
}

quint32 QtFreedesktopNotificationsManager::nextNotificationId()
{
    // Returns the value before the increment, so the first id is 1. The atomic step lets several
    // threads draw ids at once without getting the same one.
    return m_nextId.fetch_add(1);
}

void QtFreedesktopNotificationsManager::showNotification(quint32 id, const NotificationInfo& info)
{
    showNotification(id, QString::fromStdString(info.title), QString::fromStdString(info.text),
                     info.timeoutHintInSeconds);
}

void QtFreedesktopNotificationsManager::showNotification(quint32 id, const QString& title, const QString& text,
                                                         int timeoutHintInSeconds)
{
    // The queued call copies its arguments and finds the method by name, so the string overload
    // must remain a slot with these parameter types in this order. It runs once the object's
    // thread gets back to its event loop.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "showNotification", Qt::QueuedConnection, Q_ARG(quint32, id),
                                  Q_ARG(QString, title), Q_ARG(QString, text), Q_ARG(int, timeoutHintInSeconds));
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(NotificationsService, NotificationsPath, NotificationsInterface,
                                       QStringLiteral("Notify"));
    const int expire = expireTimeoutMs(m_duration, timeoutHintInSeconds);
    // Arguments are marshalled by their C++ type and must keep this order, hence the explicit
    // uint(0), which means that no earlier notification is replaced. The action list holds pairs
    // of key and label: "default" is the key, "Open" the label.
    call << m_appName << uint(0) << QString() << title << text
         << QStringList{QStringLiteral("default"), QStringLiteral("Open")} << QVariantMap() << expire;
    // No parent: the watcher ends itself once answered, so the manager's end,
    // wherever it happens, never deletes a watcher whose deletion is posted.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, m_timeoutMs));
    // With this as the context object, the lambda runs in the manager's thread and is dropped if
    // the manager is destroyed before the answer.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, id](QDBusPendingCallWatcher* w) { onNotifyReply(w, id); });
    connect(watcher, &QDBusPendingCallWatcher::finished, watcher, &QObject::deleteLater);
}

void QtFreedesktopNotificationsManager::onNotifyReply(QDBusPendingCallWatcher* watcher, quint32 id)
{
    const QDBusMessage reply = watcher->reply();
    // Only a reply with exactly one uint holds a server id. Anything else is logged and leaves
    // m_shown alone, so no event follows for this id.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1 ||
        reply.arguments().first().metaType().id() != QMetaType::UInt) {
        OMX_LOG_DEFAULT << "[QtFreedesktopNotificationsManager]: notification " << id << " not shown: "
                        << (reply.type() == QDBusMessage::ErrorMessage ? reply.errorMessage()
                                                                       : QStringLiteral("unexpected answer"));
        return;
    }
    // The answering sender is kept with our id, since takeOurId() compares it with the sender of
    // each signal. A server id that is handed out again replaces the older entry.
    m_shown.insert(reply.arguments().first().toUInt(), Shown{id, reply.service()});
}

bool QtFreedesktopNotificationsManager::takeOurId(uint serverId, quint32* id, bool forget)
{
    const auto it = m_shown.constFind(serverId);
    // calledFromDBus() has to come before message(), which is meaningful only while a slot runs
    // for a D-Bus message. On failure *id is left untouched.
    if (it == m_shown.constEnd() || !calledFromDBus() || message().service() != it->sender)
        return false;
    *id = it->id;
    // Erased only after the id was copied out, because erasing invalidates the iterator.
    if (forget)
        m_shown.erase(it);
    return true;
}

void QtFreedesktopNotificationsManager::onActionInvoked(uint serverId, const QString& actionKey)
{
    // Notify offers the single action "default", so the key adds nothing to the click.
    Q_UNUSED(actionKey);
    quint32 id = 0;
    // A click keeps the entry, so that the close signal that may follow for the same server id
    // still finds our id.
    if (takeOurId(serverId, &id, false))
        raiseEvent(NotificationEvent(id, NotificationEvent::Clicked));
}

void QtFreedesktopNotificationsManager::onNotificationClosed(uint serverId, uint reason)
{
    Q_UNUSED(reason);
    quint32 id = 0;
    // The close removes the entry: a repeated close or a late click for this server id raises
    // nothing.
    if (takeOurId(serverId, &id, true))
        raiseEvent(NotificationEvent(id, NotificationEvent::Closed));
}
