#pragma once

#include <QObject>
#include <atomic>

class QtAppAutoShutdownPreventCompositeObject;

// Ends a process without user interface by itself once nobody holds a lock on
// it and no preventer objects. lock() and unlock() may come from any thread.
class QtAppAutoShutdownManager : public QObject
{
    Q_OBJECT
public:
    explicit QtAppAutoShutdownManager(QObject* parent = nullptr);

    // The owner adds the process's preventers to it.
    QtAppAutoShutdownPreventCompositeObject* preventer() const { return m_preventer; }

signals:
    void shutdownApp();

public slots:
    void lock();
    void unlock();

protected slots:
    void checkMayShutdown();

private:
    QtAppAutoShutdownPreventCompositeObject* m_preventer;
    std::atomic<int> m_lockCount{0};
    bool m_shutdownDone = false;
};
