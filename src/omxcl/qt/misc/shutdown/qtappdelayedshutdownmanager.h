#pragma once

#include <QObject>
#include <QSet>
#include <QString>

// Turns a request to quit into an orderly end: announces it at once, quits
// only after the event loop has started and every registered object is gone.
class QtAppDelayedShutdownManager : public QObject
{
    Q_OBJECT
public:
    explicit QtAppDelayedShutdownManager(QObject* parent = nullptr);

    // Always deferred, also from the manager's own thread.
    static void shutdownAppQueued(QtAppDelayedShutdownManager* manager, const QString& reason);

    void waitForObject(QObject* object, bool wait);

    bool isShutdownRequested() const { return m_shutdownRequested; }
    QString reason() const { return m_reason; }

signals:
    void shutdownRequested();
    void readyToQuit();

public slots:
    void shutdownApp(const QString& reason);
    void shutdownAppViaConnection();

protected:
    // Tells the application to quit; tests count the calls.
    virtual void quitApplication();

private slots:
    void onEventLoopStarted();
    void onObjectDestroyed(QObject* obj);

private:
    void removeWaitObject(QObject* object);
    void checkQuit();

    bool m_eventLoopStarted = false;
    bool m_shutdownRequested = false;
    bool m_quitDone = false;
    QSet<QObject*> m_waitObjects;
    QString m_reason;
};
