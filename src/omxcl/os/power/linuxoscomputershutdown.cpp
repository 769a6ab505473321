#include "os/power/linuxoscomputershutdown.h"

#include "os/power/logindnames.h"
#include "qtapplogstream.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

LinuxOsComputerShutdown::LinuxOsComputerShutdown()
    : LinuxOsComputerShutdown(QDBusConnection::systemBus(), LogindNames::DefaultTimeoutMs)
{
}

LinuxOsComputerShutdown::LinuxOsComputerShutdown(const QDBusConnection& bus, int timeoutMs)
    : m_bus(bus), m_timeoutMs(timeoutMs)
{
}

bool LinuxOsComputerShutdown::perform(int kind)
{
    QString member;
    switch (kind) {
    case 1:
        member = QStringLiteral("Suspend");
        break;
    case 2:
        member = QStringLiteral("Hibernate");
        break;
    default:
        member = QStringLiteral("PowerOff");
        break;
    }
    if (!m_bus.isConnected()) {
        OMX_LOG_DEFAULT << "[LinuxOsComputerShutdown]: " << member << " unavailable: no system bus";
        return false;
    }
    QDBusMessage call = LogindNames::managerCall(member);
    call << false;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, m_timeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [member](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<> reply = *w;
        if (reply.isError())
            OMX_LOG_DEFAULT << "[LinuxOsComputerShutdown]: " << member << " refused: " << reply.error().name()
                            << ": " << reply.error().message();
        w->deleteLater();
    });
    return true;
}
