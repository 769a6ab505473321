#pragma once

#include <QHash>
#include <QJSValue>
#include <QObject>

class QTimer;

// One-shot timers for scripts; the engine has none of its own.
class QtJsTimers : public QObject
{
    Q_OBJECT
public:
    explicit QtJsTimers(QObject* parent = nullptr);

    Q_INVOKABLE int setTimeout(QJSValue callback, int timeout);
    Q_INVOKABLE void clearTimeout(int timerId);

private slots:
    void onTimeout();

private:
    int m_nextId = 1;
    QHash<int, QJSValue> m_callbacks;
    QHash<QTimer*, int> m_timers;
};
