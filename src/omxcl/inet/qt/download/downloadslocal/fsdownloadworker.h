#pragma once

#include "app/qt/abstracterror.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTimer>
#include <functional>

// Copies a local file from an offset up to a total, into a file or into a
// buffer, one step per timer turn so its thread stays responsive, within a
// speed limit. One worker per copy; it lives in the download's writers thread.
class FsDownloadWorker : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 MaxStepBytes = 1048576;
    // Monotonic nanoseconds; tests drive their own.
    using Clock = std::function<qint64()>;

    explicit FsDownloadWorker(QObject* parent = nullptr);
    ~FsDownloadWorker() override;

    void setClock(Clock clock);
    void setStepInterval(int limitedMs) { m_limitedStepMs = limitedMs; }
    const QTimer& stepTimer() const { return m_timer; }

    // An empty destination path copies into `data`.
    Q_INVOKABLE void start(const QString& sourcePath, const QString& destinationPath, qint64 offset, qint64 total,
                           const QByteArray& data);
    Q_INVOKABLE void setSpeedLimit(qint64 bytesPerSecond);
    Q_INVOKABLE void abort();
    // One copy step; the timer calls it.
    Q_INVOKABLE void onTimer();

signals:
    void progress(qint64 done);
    void finished(AbstractError error, QByteArray data);

private:
    void startStepping();
    void finish(AbstractError error);

    QFile m_source;
    QFile m_destination;
    QTimer m_timer;
    QByteArray m_data;
    bool m_active = false;
    qint64 m_done = 0;
    qint64 m_total = 0;
    qint64 m_speedLimit = 0;
    Clock m_clock;
    qint64 m_rateClockStart = -1;
    double m_allowance = 0;
    int m_limitedStepMs = 10;
};
