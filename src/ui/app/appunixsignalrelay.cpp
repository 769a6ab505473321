/*
 * Carries a Unix signal from its handler into the Qt event loop. onSignal writes one byte to a
 * process-wide pipe; the notifier, or a caller asking for a pending signal, has readPipe drain it.
 * Each byte becomes a shutdownRequested signal or a stored reason, and modal dialogs are then
 * rejected.
 */
#include "appunixsignalrelay.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMetaMethod>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "qtapplogstream.h"

namespace {

// -1 means not open yet; installHandlers and the readers use it as their test.
int s_pipe[2] = {-1, -1};
const int RelayedSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Runs between any two instructions of the program, so it keeps to write(), which is
// async-signal-safe. errno is put back because the interrupted code may be about to read it.
void onSignal(int signal)
{
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[1], &number, 1);
    errno = saved;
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

// Queued, so a dialog caught in its Show event is rejected once control is back in an event loop,
// not in the middle of being shown.
void rejectDialogLater(QDialog* dialog)
{
    QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
}

} // namespace

void AppUnixSignalRelay::installHandlers()
{
    // The pipe must exist before the first handler does. Non-blocking mode keeps a handler from
    // hanging on a full pipe and lets readPipe stop at an empty one; close-on-exec keeps the pipe
    // out of started programs.
    if (s_pipe[0] >= 0 || ::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : RelayedSignals)
        ::sigaction(signal, &action, nullptr);
}

AppUnixSignalRelay::AppUnixSignalRelay(QObject* parent) : QObject(parent)
{
    installHandlers();
    if (s_pipe[0] < 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(s_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &AppUnixSignalRelay::onReadable);
}

// The handlers stay: a signal after the last run still waits in the pipe
// and the process ends as it was ending, never by the default action.
AppUnixSignalRelay::~AppUnixSignalRelay()
{
    // The application object may already be gone, and its filter list with it.
    if (m_filterInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void AppUnixSignalRelay::readPipe(bool emitRequests)
{
    if (s_pipe[0] < 0)
        return;
    unsigned char number = 0;
    bool any = false;
    while (::read(s_pipe[0], &number, 1) == 1) {
        any = true;
        m_signalled = true;
        const QString reason = signalName(number);
        OMX_LOG_DEFAULT << "[AppUnixSignalRelay]: " << reason;
        // With no listener the reason is kept, and a later one replaces it: SIGTERM followed by
        // SIGINT leaves "SIGINT".
        if (emitRequests && isSignalConnected(QMetaMethod::fromSignal(&AppUnixSignalRelay::shutdownRequested)))
            emit shutdownRequested(reason);
        else
            m_pendingReason = reason;
    }
    if (any)
        endModalDialogs();
}

void AppUnixSignalRelay::onReadable()
{
    readPipe(true);
}

QString AppUnixSignalRelay::takePendingReason()
{
    // Passing false stores the reason even when a listener is connected, so the caller gets it as
    // a return value and no signal is emitted.
    readPipe(false);
    return std::exchange(m_pendingReason, {});
}

bool AppUnixSignalRelay::hasPendingSignal()
{
    readPipe(false);
    return !m_pendingReason.isEmpty();
}

void AppUnixSignalRelay::endModalDialogs()
{
    // Widgets exist only under a QApplication; a run with a plain QCoreApplication has no dialogs
    // to end.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog && dialog->isVisible() && dialog->isModal())
            rejectDialogLater(dialog);
    }
    if (!m_filterInstalled) {
        m_filterInstalled = true;
        QCoreApplication::instance()->installEventFilter(this);
    }
}

bool AppUnixSignalRelay::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        // isWindow() spares a dialog embedded as a child in another widget.
        if (dialog && dialog->isModal() && dialog->isWindow())
            rejectDialogLater(dialog);
    }
    return QObject::eventFilter(watched, event);
}
