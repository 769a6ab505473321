#pragma once

#include <QObject>

#include "qtsteadyclock.h"

class QTimer;

// The single-shot wait of a client part for its server: every restart moves
// the deadline, so the time counts from the last queued item. The deadline is
// read from a clock that tests replace; they call tick() to move time on.
class LxIpcWaitingTimer : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultIntervalMs = 30000;

    explicit LxIpcWaitingTimer(QObject* parent = nullptr);

    void setInterval(int ms);
    int interval() const { return m_intervalMs; }
    void setClock(QtSteadyClock::Source clock);

    void restart();
    void stop();
    bool isActive() const { return m_active; }

public slots:
    // Fires timedOut once the deadline has passed; re-arms otherwise.
    void tick();

signals:
    void timedOut();

private:
    void arm(qint64 remainingMs);

    QTimer* m_timer;
    QtSteadyClock::Source m_clock;
    int m_intervalMs = DefaultIntervalMs;
    qint64 m_deadline = 0;
    bool m_active = false;
};
