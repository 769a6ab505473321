#include "appunixsignalrelay.h"

#include <QMetaMethod>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int s_pipe[2] = {-1, -1};
const int RelayedSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onSignal(int signal)
{
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[1], &number, 1);
}

QString signalName(int signal)
{
    switch (signal) {
    case SIGTERM: return QStringLiteral("SIGTERM");
    case SIGINT: return QStringLiteral("SIGINT");
    case SIGHUP: return QStringLiteral("SIGHUP");
    default: return QStringLiteral("signal %1").arg(signal);
    }
}

} // namespace

AppUnixSignalRelay::AppUnixSignalRelay(QObject* parent) : QObject(parent)
{
    if (s_pipe[0] < 0 && ::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(s_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &AppUnixSignalRelay::onReadable);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : RelayedSignals)
        ::sigaction(signal, &action, nullptr);
}

AppUnixSignalRelay::~AppUnixSignalRelay()
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    for (int signal : RelayedSignals)
        ::sigaction(signal, &action, nullptr);
}

void AppUnixSignalRelay::onReadable()
{
    unsigned char number = 0;
    while (::read(s_pipe[0], &number, 1) == 1) {
        const QString reason = signalName(number);
        if (isSignalConnected(QMetaMethod::fromSignal(&AppUnixSignalRelay::shutdownRequested)))
            emit shutdownRequested(reason);
        else
            m_pendingReason = reason;
    }
}

QString AppUnixSignalRelay::takePendingReason()
{
    return std::exchange(m_pendingReason, {});
}
