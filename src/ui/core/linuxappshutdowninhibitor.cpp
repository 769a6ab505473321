/*
 * Follows the shutdown guard: when it switches on, the inhibitor is acquired with the current
 * message, and when it switches off, the inhibitor is released. The message is asked for at that
 * moment, not at construction.
 */
#include "core/linuxappshutdowninhibitor.h"

#include "app/qt/qttoggleswitchobject.h"
#include "os/power/logindnames.h"
#include "qtapplogstream.h"

#include <utility>

LinuxAppShutdownInhibitor::LinuxAppShutdownInhibitor(QSharedPointer<QtToggleSwitchObject> guard, MessageFn message,
                                                     const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_guard(std::move(guard))
    , m_message(std::move(message))
    , m_inhibitor(bus, LogindNames::DefaultTimeoutMs)
{
    // Set before the first acquire, which onGuardChanged below may already make.
    m_inhibitor.setWhat(QStringLiteral("shutdown"));
    if (m_guard)
        connect(m_guard.data(), &QtToggleSwitchObject::switchedOnChanged, this,
                &LinuxAppShutdownInhibitor::onGuardChanged);
    // The guard may be on already, and then no change signal would come.
    onGuardChanged();
}

void LinuxAppShutdownInhibitor::onGuardChanged()
{
    // The inhibitor asks once while it holds or waits for a descriptor.
    const bool on = m_guard && m_guard->isSwitchedOn();
    // exchange stores the new value and returns the old one, so a guard that starts off logs
    // nothing.
    if (on != std::exchange(m_guardOn, on))
        OMX_LOG_DEFAULT << "[LinuxAppShutdownInhibitor]: " << (on ? "work that cannot resume runs" : "no work that cannot resume");
    if (on)
        m_inhibitor.acquire(QStringLiteral("Veltrane"), m_message ? m_message() : QString());
    else
        release();
}

void LinuxAppShutdownInhibitor::release()
{
    // Closing the descriptor ends the inhibitor.
    m_inhibitor.release();
}
