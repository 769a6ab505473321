#pragma once

#include <QObject>
#include <atomic>

// An object that is running or not and reports every change.
class QtRunningObject : public QObject
{
    Q_OBJECT
public:
    explicit QtRunningObject(QObject* parent = nullptr);

    // Safe from any thread.
    bool isRunning() const { return m_running.load(); }

signals:
    void running(bool isRunning);

protected:
    // Returns false when nothing changed, or when a listener run directly by
    // the signal has already turned the flag back.
    bool setRunning(bool value);

private:
    std::atomic<bool> m_running{false};
};
