#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM and SIGINT reach the event loop as terminationRequested() through
// a self-pipe; SIGPIPE is ignored, so a closed browser pipe is a failed write.
// One per process.
class BrowserhostTerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit BrowserhostTerminationSignals(QObject* parent = nullptr);
    ~BrowserhostTerminationSignals() override;

signals:
    void terminationRequested();

private slots:
    void onPipeReadable();

private:
    QSocketNotifier* m_notifier = nullptr;
};
