#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

// SIGTERM, SIGINT and SIGHUP reach the event loop through a self-pipe: the
// handler only writes the signal's number, the loop turns it into a request.
class AppUnixSignalRelay : public QObject
{
    Q_OBJECT
public:
    explicit AppUnixSignalRelay(QObject* parent = nullptr);
    ~AppUnixSignalRelay() override;

    // A signal that came while nobody listened, taken once; empty if none.
    QString takePendingReason();

signals:
    void shutdownRequested(QString reason);

private:
    void onReadable();

    std::unique_ptr<QSocketNotifier> m_notifier;
    QString m_pendingReason;
};
