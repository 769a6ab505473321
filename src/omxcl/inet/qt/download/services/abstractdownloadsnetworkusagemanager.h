#pragma once

#include "inet/qt/download/networktrafficdirection.h"
#include "inet/qt/download/networkusagesettings.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QTimer>
#include <functional>

class AbstractDownloadsPack;
class AbstractDownloadsPrioritiesTracker;
class AbstractDownloadsSpeedTracker;

// Shares the engine-wide speed and connection limits among the transferring
// downloads, priority group by priority group: each group takes what it uses
// plus some headroom, the next shares the rest. Without a configured speed
// limit the available bandwidth is estimated from the measured peak total.
// The groups follow each run and priority change in place; the share-out
// after such changes runs once per turn of the event loop. Network thread.
class AbstractDownloadsNetworkUsageManager : public QObject
{
    Q_OBJECT
public:
    // A monotonic clock in milliseconds.
    using MsClock = std::function<qint64()>;

    AbstractDownloadsNetworkUsageManager(QSharedPointer<AbstractDownloadsPack> pack,
                                         QSharedPointer<AbstractDownloadsPrioritiesTracker> priorities,
                                         QSharedPointer<AbstractDownloadsSpeedTracker> speedTracker,
                                         QObject* parent = nullptr, MsClock clock = {});

    // Negative fields are ignored, an equal record changes nothing.
    void setNetworkUsageSettings(const NetworkUsageSettings& settings);
    NetworkUsageSettings networkUsageSettings() const { return m_settings; }
    // Highest priority first, higher ids first within a group.
    QList<QList<qint64>> priorityGroups() const;
    // The bandwidth of one direction when none is configured; the largest
    // qint64 (no limit) for 15 s after a measurement reset, never below 3000.
    qint64 estimateAvailableSpeed(NetworkTrafficDirection direction);
    QTimer& timer() { return m_timer; }
    int passesCount() const { return m_passes; }
    // True while a share-out waits for the turn's end.
    bool isShareOutPending() const { return m_shareOut.isActive(); }

public slots:
    void manageDownloads();
    void onDownloadRunning(qlonglong id, bool running);
    void onDownloadsPrioritiesChanged(QList<qint64> ids);
    void onDownloadsRunning(bool isRunning);

private:
    struct Item;
    struct Group;
    struct Peak
    {
        qint64 speed = 0;
        qint64 raisedAt = 0;
    };

    qint64 now() const;
    void resetSpeedMeasurement();
    void rebuildPriorityGroups();
    void placeRunning(qint64 id);
    void unplaceRunning(qint64 id);
    void scheduleShareOut();
    void distributeConnections(QList<Group>& groups) const;
    void distributeSpeed(QList<Group>& groups, NetworkTrafficDirection direction);

    QSharedPointer<AbstractDownloadsPack> m_pack;
    QSharedPointer<AbstractDownloadsPrioritiesTracker> m_priorities;
    QSharedPointer<AbstractDownloadsSpeedTracker> m_speedTracker;
    NetworkUsageSettings m_settings;
    // The running downloads by (priority, id), highest first, and the
    // priority each was placed with.
    QList<QPair<int, qint64>> m_order;
    QHash<qint64, int> m_placedPriority;
    QTimer m_timer;
    QTimer m_shareOut;
    MsClock m_clock;
    qint64 m_measurementStart = 0;
    Peak m_downloadPeak;
    Peak m_uploadPeak;
    int m_passes = 0;
};
