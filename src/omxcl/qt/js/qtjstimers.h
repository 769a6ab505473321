#pragma once

#include <QHash>
#include <QJSValue>
#include <QObject>
#include <functional>

class QTimer;

// One-shot timers for scripts; the engine has none of its own.
class QtJsTimers : public QObject
{
    Q_OBJECT
public:
    explicit QtJsTimers(QObject* parent = nullptr);

    // Runs each callback inside the engine's watch over script calls.
    using CallGuard = std::function<void(const std::function<void()>&)>;
    void setCallGuard(CallGuard guard) { m_callGuard = std::move(guard); }

    Q_INVOKABLE int setTimeout(QJSValue callback, int timeout);
    Q_INVOKABLE void clearTimeout(int timerId);

private slots:
    void onTimeout();

private:
    int m_nextId = 1;
    QHash<int, QJSValue> m_callbacks;
    QHash<QTimer*, int> m_timers;
    CallGuard m_callGuard;
};
