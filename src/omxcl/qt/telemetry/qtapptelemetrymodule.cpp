/*
 * Starts and stops a program's telemetry. A start moves the sender from the unique pointer it was
 * built with into the shared m_sender and creates the id counter. A stop disables the sender, then
 * waits for its running(false) or for the time limit, whichever comes first; both ways out, like a
 * stop with nothing pending, go through finishStop. As the sender is handed over once, a start
 * after a stop fails.
 */
#include "qtapptelemetrymodule.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include "app/qt/qtapptelemetrysender.h"
#include "qt/telemetry/qtapptelemetrysenderviawwwdownloads.h"
#include "qtapplogstream.h"

namespace {

qint64 steadyNowMs()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

} // namespace

QtAppTelemetryModule::QtAppTelemetryModule(std::unique_ptr<QtAppTelemetrySender> sender, QObject* parent)
    : QtAbstractModule(parent), m_ownedSender(std::move(sender)), m_clock(steadyNowMs)
{
}

QtAppTelemetryModule::~QtAppTelemetryModule() = default;

void QtAppTelemetryModule::setShutdownWait(qint64 limitMs, Clock clock, int tickMs)
{
    m_shutdownWaitMs = limitMs;
    m_clock = clock ? std::move(clock) : Clock(steadyNowMs);
    m_tickMs = tickMs;
}

void QtAppTelemetryModule::initialize(bool init)
{
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, "initialize", Qt::QueuedConnection, Q_ARG(bool, init));
        return;
    }
    setInitializeRunning(true, init);
    if (init) {
        m_itemIdCounter = QSharedPointer<std::atomic<qint64>>::create(1);
        if (!m_ownedSender) {
            setInitFailed(true, AbstractError(2, "GenericError", "qtapptelemetrymodule,43"), true);
            return;
        }
        // finishStop may drop the last reference from onRunning, while the sender is still
        // emitting that signal, so its deletion is left to the event loop.
        m_sender = QSharedPointer<QtAppTelemetrySender>(m_ownedSender.release(), &QObject::deleteLater);
        setInitializeRunning(false, true);
        return;
    }
    if (m_sender) {
        // Disabled before the check, so that items sent during the stop cannot lengthen the wait.
        m_sender->enable(false);
        if (m_sender->isRunning()) {
            connect(m_sender.data(), &QtRunningObject::running, this, &QtAppTelemetryModule::onRunning);
            // The signal may have come between the check and the connection.
            if (m_sender->isRunning()) {
                OMX_LOG_DEFAULT << "[QtAppTelemetryModule]: waiting for pending items";
                m_stopStartedMs = m_clock();
                if (!m_shutdownTimer) {
                    m_shutdownTimer = new QTimer(this);
                    connect(m_shutdownTimer, &QTimer::timeout, this, &QtAppTelemetryModule::onShutdownTick);
                }
                m_shutdownTimer->start(m_tickMs);
                return;
            }
        }
    }
    finishStop();
}

void QtAppTelemetryModule::onRunning(bool isSending)
{
    if (!isSending && isInitializeRunning())
        finishStop();
}

void QtAppTelemetryModule::onShutdownTick()
{
    // With a limit of 5000 and a stop begun at 1000, a tick at 5999 returns and one at 6000 goes
    // on.
    if (m_clock() - m_stopStartedMs < m_shutdownWaitMs)
        return;
    OMX_LOG_DEFAULT << "[QtAppTelemetryModule]: pending items unanswered after " << m_shutdownWaitMs
                    << " ms, stopping them";
    if (auto* www = qobject_cast<QtAppTelemetrySenderViaWwwDownloads*>(m_sender.data()))
        www->stopPending();
    finishStop();
}

void QtAppTelemetryModule::finishStop()
{
    if (m_shutdownTimer)
        m_shutdownTimer->stop();
    // The sender can outlive the reset below, held by a producer or awaiting deleteLater, and must
    // not reach onRunning again.
    if (m_sender)
        disconnect(m_sender.data(), nullptr, this, nullptr);
    m_sender.reset();
    m_itemIdCounter.reset();
    setInitializeRunning(false, false);
}
