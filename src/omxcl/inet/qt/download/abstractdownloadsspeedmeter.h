#pragma once

#include <QHash>
#include <QObject>
#include <QSharedPointer>
#include <ctime>
#include <functional>

class AbstractDownload;

// Counting state that several meters may share (one thread).
struct OperationSpeedTracker
{
    time_t windowStart = 0;
    qint64 windowBytes = 0;
    qint64 totalBytes = 0;
    qint64 lastWindowBytes = 0;
};

// The combined speed of downloads that have no transfer of their own to
// measure, from the growth of their downloaded bytes in one-second windows.
class AbstractDownloadsSpeedMeter : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<time_t()>;

    AbstractDownloadsSpeedMeter();
    explicit AbstractDownloadsSpeedMeter(QSharedPointer<OperationSpeedTracker> tracker, QObject* parent = nullptr);

    // A download leaves the meter when it is destroyed.
    void registerDownload(AbstractDownload* download);
    // Bytes per second: the last complete window, else the current one.
    qint64 speed() const;

    // Whole seconds; time() unless a test sets another.
    void setClock(Clock clock) { m_clock = std::move(clock); }

private slots:
    void onDownloadChanged();
    void onDownloadRunning(bool r);
    void onDownloadDestroyed(QObject* d);

private:
    void processBytesDownloaded(AbstractDownload* download);
    void rollWindow() const;

    QSharedPointer<OperationSpeedTracker> m_tracker;
    // By address; a destroyed download is no longer an AbstractDownload.
    QHash<const QObject*, qint64> m_lastBytes;
    Clock m_clock;
};
