/*
 * Asks logind over D-Bus for a blocking inhibitor and keeps the file descriptor it answers with.
 * acquire() sends the call without waiting, onInhibitReply() stores the descriptor, and release()
 * drops whichever of the two exists, the pending call or the descriptor. m_pending and
 * m_descriptor together tell the state: idle, asked or held.
 */
#include "os/power/logindsleepinhibitor.h"

#include "os/power/logindnames.h"
#include "qtapplogstream.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

LogindSleepInhibitor::LogindSleepInhibitor(QObject* parent)
    : LogindSleepInhibitor(QDBusConnection::systemBus(), LogindNames::DefaultTimeoutMs, parent)
{
}

LogindSleepInhibitor::LogindSleepInhibitor(const QDBusConnection& bus, int timeoutMs, QObject* parent)
    : QObject(parent), m_bus(bus), m_timeoutMs(timeoutMs)
{
}

LogindSleepInhibitor::~LogindSleepInhibitor()
{
    release();
}

void LogindSleepInhibitor::acquire(const QString& appName, const QString& reason)
{
    // One request at a time: a second acquire() while asked or held sends nothing, so its reason
    // is dropped too.
    if (m_pending || m_descriptor.isValid())
        return;
    QDBusMessage call = LogindNames::managerCall(QStringLiteral("Inhibit"));
    call << m_what << appName << reason << QStringLiteral("block");
    // No parent: the watcher ends itself once answered (see the notifications manager).
    m_pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call, m_timeoutMs));
    connect(m_pending, &QDBusPendingCallWatcher::finished, this, &LogindSleepInhibitor::onInhibitReply);
    connect(m_pending, &QDBusPendingCallWatcher::finished, m_pending, &QObject::deleteLater);
}

void LogindSleepInhibitor::release()
{
    if (m_pending) {
        // A late answer then finds no watcher and its descriptor is closed unused.
        m_pending->disconnect(this);
        m_pending->deleteLater();
        m_pending = nullptr;
    }
    // Letting go of the descriptor closes it, which is what ends the inhibition at logind.
    m_descriptor = QDBusUnixFileDescriptor();
}

void LogindSleepInhibitor::onInhibitReply(QDBusPendingCallWatcher* watcher)
{
    if (watcher != m_pending)
        return;
    // Cleared before the error check, so a refused request leaves the object idle and a later
    // acquire() asks again.
    m_pending = nullptr;
    const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
    if (reply.isError() || !reply.argumentAt<0>().isValid()) {
        if (!m_absenceLogged)
            OMX_LOG_DEFAULT << "[LogindSleepInhibitor]: sleep prevention unavailable: "
                            << (reply.isError() ? reply.error().message() : QStringLiteral("no descriptor"));
        // Later failures of this object stay silent.
        m_absenceLogged = true;
        return;
    }
    m_descriptor = reply.argumentAt<0>();
}
