#include "core/linuxappshutdowninhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

#include "app/qt/qttoggleswitchobject.h"
#include "qtapplogstream.h"

namespace {
constexpr int CallTimeoutMs = 2000;
}

LinuxAppShutdownInhibitor::LinuxAppShutdownInhibitor(QSharedPointer<QtToggleSwitchObject> guard, MessageFn message,
                                                     const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_guard(std::move(guard))
    , m_message(std::move(message))
    , m_bus(bus)
{
    if (m_guard)
        connect(m_guard.data(), &QtToggleSwitchObject::switchedOnChanged, this,
                &LinuxAppShutdownInhibitor::onGuardChanged);
    onGuardChanged();
}

void LinuxAppShutdownInhibitor::onGuardChanged()
{
    const bool on = m_guard && m_guard->isSwitchedOn();
    if (on && !isHeld() && !m_asking)
        take();
    else if (!on)
        release();
}

void LinuxAppShutdownInhibitor::take()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("shutdown") << QStringLiteral("Veltrane") << (m_message ? m_message() : QString())
         << QStringLiteral("block");
    // Asked without blocking the main thread; an answer that comes after the
    // guard went off is dropped, which closes it.
    m_asking = true;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, CallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_asking = false;
        const QDBusMessage reply = watcher->reply();
        // Anything but one descriptor is not an answer we can hold.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1
            || reply.signature() != QLatin1String("h")) {
            if (!m_unavailableLogged) {
                m_unavailableLogged = true;
                OMX_LOG_DEFAULT << "[LinuxAppShutdownInhibitor]: no shutdown inhibitor: "
                                << (reply.type() == QDBusMessage::ErrorMessage ? reply.errorMessage()
                                                                              : QStringLiteral("unexpected reply"));
            }
            return;
        }
        const auto lock = reply.arguments().at(0).value<QDBusUnixFileDescriptor>();
        if (m_guard && m_guard->isSwitchedOn())
            m_lock = lock;
    });
}

void LinuxAppShutdownInhibitor::release()
{
    // Closing the descriptor ends the inhibitor.
    m_lock = QDBusUnixFileDescriptor();
}
