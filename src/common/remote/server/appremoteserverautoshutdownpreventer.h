#pragma once

#include <atomic>
#include <functional>
#include <QSharedPointer>

#include "qt/misc/shutdown/qtappautoshutdownpreventobject.h"

class QtAbstractServerState;

// Keeps an engine process alive for a grace period after it started, so the
// user interface that launched it can connect, and then while peers are
// connected.
class AppRemoteServerAutoShutdownPreventer : public QtAppAutoShutdownPreventObject
{
    Q_OBJECT
public:
    // Whole seconds, as time() gives them.
    using Clock = std::function<qint64()>;
    static constexpr int graceSeconds = 10;
    static constexpr int firstCheckMs = 11000;

    explicit AppRemoteServerAutoShutdownPreventer(QSharedPointer<QtAbstractServerState> state,
                                                  QObject* parent = nullptr);
    // For tests: the clock and the first check's delay.
    AppRemoteServerAutoShutdownPreventer(QSharedPointer<QtAbstractServerState> state, Clock clock, int firstCheckDelayMs,
                                         QObject* parent = nullptr);

    bool preventsAutoShutdown() const override { return m_preventing.load(); }

private slots:
    void updatePreventing();

private:
    QSharedPointer<QtAbstractServerState> m_state;
    Clock m_clock;
    std::atomic<bool> m_preventing {true};
    qint64 m_created;
};
