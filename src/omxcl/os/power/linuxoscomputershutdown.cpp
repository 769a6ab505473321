/*
 * Asks logind over D-Bus to power off, suspend or hibernate, and finds out which of these it
 * allows. Calls are asynchronous, so results arrive in watcher callbacks that need a running event
 * loop.
 */
#include "os/power/linuxoscomputershutdown.h"

#include "os/power/logindnames.h"
#include "qtapplogstream.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <algorithm>
#include <memory>

LinuxOsComputerShutdown::LinuxOsComputerShutdown()
    : LinuxOsComputerShutdown(QDBusConnection::systemBus(), LogindNames::DefaultTimeoutMs)
{
}

LinuxOsComputerShutdown::LinuxOsComputerShutdown(const QDBusConnection& bus, int timeoutMs)
    : m_bus(bus), m_timeoutMs(timeoutMs)
{
}

namespace {

// Also gives the query names: "Can" is put in front, as in "CanSuspend". Any kind other than 1 or
// 2 means power off.
QString memberOf(int kind)
{
    switch (kind) {
    case 1:
        return QStringLiteral("Suspend");
    case 2:
        return QStringLiteral("Hibernate");
    default:
        return QStringLiteral("PowerOff");
    }
}

}

// True means only that the call was sent; a later refusal is just logged.
bool LinuxOsComputerShutdown::perform(int kind)
{
    const QString member = memberOf(kind);
    if (!m_bus.isConnected()) {
        OMX_LOG_DEFAULT << "[LinuxOsComputerShutdown]: " << member << " unavailable: no system bus";
        return false;
    }
    QDBusMessage call = LogindNames::managerCall(member);
    // The interactive argument of the logind call: no password prompt is wanted.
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

// The answer comes once, either at once with an empty list when there is no bus, or after the
// third reply.
void LinuxOsComputerShutdown::queryAvailable(std::function<void(QList<int>)> answer)
{
    if (!m_bus.isConnected()) {
        answer({});
        return;
    }
    // Shared by the three callbacks, which outlive this function.
    struct Pending
    {
        std::function<void(QList<int>)> answer;
        QList<int> available;
        int waiting = 3;
    };
    auto pending = std::make_shared<Pending>();
    pending->answer = std::move(answer);
    for (int kind : {0, 1, 2}) {
        // Our calls are not interactive: "challenge" would end in a refusal.
        auto* watcher =
            new QDBusPendingCallWatcher(m_bus.asyncCall(LogindNames::managerCall(QStringLiteral("Can") + memberOf(kind)), m_timeoutMs));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [pending, kind](QDBusPendingCallWatcher* w) {
            const QDBusPendingReply<QString> reply = *w;
            if (!reply.isError() && reply.value() == QLatin1String("yes"))
                pending->available.append(kind);
            w->deleteLater();
            // Errors and timeouts count down too. Replies come in any order, so 2 before 0 is
            // still reported as {0, 2}.
            if (--pending->waiting == 0) {
                std::sort(pending->available.begin(), pending->available.end());
                pending->answer(pending->available);
            }
        });
    }
}
