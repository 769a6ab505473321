#pragma once

#include <QSharedPointer>
#include <atomic>
#include <functional>
#include <memory>

#include "app/qt/qtabstractmodule.h"

class QTimer;
class QtAppTelemetrySender;

// Owns the telemetry sender and the counter of item ids while the program
// runs. Its stop waits for the pending items, but only so long: a server that
// never answers must not hold the program's shutdown.
class QtAppTelemetryModule : public QtAbstractModule
{
    Q_OBJECT
public:
    // Milliseconds of a steady clock.
    using Clock = std::function<qint64()>;
    static constexpr qint64 DefaultShutdownWaitMs = 5000;

    explicit QtAppTelemetryModule(std::unique_ptr<QtAppTelemetrySender> sender, QObject* parent = nullptr);
    ~QtAppTelemetryModule() override;

    // How long a stop waits for pending items, read on the given clock every
    // tick; then their downloads are stopped and the stop ends.
    void setShutdownWait(qint64 limitMs, Clock clock = {}, int tickMs = 100);

    // Set while the module runs. Producers take an id with fetch_add(1).
    QSharedPointer<QtAppTelemetrySender> m_sender;
    QSharedPointer<std::atomic<qint64>> m_itemIdCounter;

public slots:
    void initialize(bool init) override;
    void onRunning(bool isSending);

private:
    void onShutdownTick();
    void finishStop();

    std::unique_ptr<QtAppTelemetrySender> m_ownedSender;
    qint64 m_shutdownWaitMs = DefaultShutdownWaitMs;
    Clock m_clock;
    int m_tickMs = 100;
    qint64 m_stopStartedMs = 0;
    QTimer* m_shutdownTimer = nullptr;
};
