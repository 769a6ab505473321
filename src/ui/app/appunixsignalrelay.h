#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

// SIGTERM, SIGINT and SIGHUP reach the event loop through a self-pipe: the
// handler only writes the signal's number, the loop turns it into a request.
// main() installs the handlers before anything else, so that a signal that
// comes before this object (or its event loop) exists waits in the pipe.
class AppUnixSignalRelay : public QObject
{
    Q_OBJECT
public:
    explicit AppUnixSignalRelay(QObject* parent = nullptr);
    ~AppUnixSignalRelay() override;

    // Once per process; later calls do nothing.
    static void installHandlers();

    // A signal that came while nobody listened, taken once; empty if none.
    // Reads what waits in the pipe first: no event loop may have run yet.
    QString takePendingReason();
    // The same without taking it.
    bool hasPendingSignal();
    // Whether any relayed signal came since this object was made.
    bool signalled() const { return m_signalled; }

signals:
    void shutdownRequested(QString reason);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onReadable();
    void readPipe(bool emitRequests);
    // A signal ends the modal dialogs that run and those that start later:
    // nobody may be left to answer them.
    void endModalDialogs();

    std::unique_ptr<QSocketNotifier> m_notifier;
    QString m_pendingReason;
    bool m_signalled = false;
    bool m_filterInstalled = false;
};
