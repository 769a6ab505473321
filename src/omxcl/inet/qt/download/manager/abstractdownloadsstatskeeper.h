#pragma once

#include "inet/qt/download/manager/abstractdownloadsumminfo.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QReadWriteLock>
#include <QSet>
#include <QSharedPointer>

class AbstractDownloadsInfosKeeper;
class AbstractDownloadsRunTimeInfosKeeper;
class AbstractDownloadsTracker;
class AbstractParentDownloadsSummInfoSource;

// The total transfer speeds and one summary of the downloads in progress
// (those the automatic start works through, and those of them that finished
// while others still ran) for the user interface's progress displays. Lives
// in one thread; the two published values may be read from any thread.
class AbstractDownloadsStatsKeeper : public QObject
{
    Q_OBJECT

public:
    struct TotalSpeeds
    {
        qint64 downloadSpeed = 0;
        qint64 uploadSpeed = 0;
        qint64 payloadDownloadSpeed = 0;
        qint64 payloadUploadSpeed = 0;

        bool operator==(const TotalSpeeds&) const = default;
    };

    static constexpr int RefreshDelayMs = 50;
    static constexpr int SummedAtEachTurnUpTo = 64;

    AbstractDownloadsStatsKeeper(QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                                 QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfosKeeper,
                                 QSharedPointer<AbstractDownloadsTracker> tracker,
                                 QSharedPointer<AbstractParentDownloadsSummInfoSource> summInfoManager,
                                 QObject* parent = nullptr);
    ~AbstractDownloadsStatsKeeper() override;

    TotalSpeeds totalSpeeds() const;
    // Run-time records the last refresh read; tests count them.
    qsizetype recordsReadByLastRefresh() const { return m_recordsReadByLastRefresh; }
    AbstractDownloadSummInfo inProgressSummInfo() const;

signals:
    void changed();
    void inProgressSummInfoChanged();

public slots:
    void refresh();

private slots:
    void scheduleRefresh();
    void onNonFinishedIdsWithAutoStartReseted();
    void onNonFinishedIdsWithAutoStartChanged(const QList<qint64>& ids, bool isAdded);
    void onParentSummInfoChanged(const QList<qint64>& ids);
    void onInfoChanged(const QList<qint64>& ids);
    void onInfoRemoved(const QList<qint64>& ids);
    void onInfo2Changed(const QList<qint64>& ids);
    void onInfos2Reseted();

private:
    void collectWithSpeed();
    static bool hasSpeed(const AbstractDownloadRunTimeInfo& rt);
    bool update(qint64 id, AbstractDownloadSummInfo& summ) const;
    bool isFinished(qint64 id) const;
    void schedulePublish();
    void recomputeAndPublish();
    void addEntered(const QList<qint64>& ids);
    void removeLeft(const QList<qint64>& ids);

    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> m_runTimeInfosKeeper;
    QSharedPointer<AbstractDownloadsTracker> m_tracker;
    QSharedPointer<AbstractParentDownloadsSummInfoSource> m_summInfoManager;
    mutable QReadWriteLock m_lock{QReadWriteLock::NonRecursive};
    TotalSpeeds m_totalSpeeds;
    AbstractDownloadSummInfo m_inProgressSummInfo;
    QHash<qint64, AbstractDownloadSummInfo> m_inProgress;
    QHash<qint64, AbstractDownloadSummInfo> m_finishedInProgress;
    // Run-time records with a speed as last announced: what a refresh sums.
    QSet<qint64> m_withSpeed;
    qsizetype m_recordsReadByLastRefresh = 0;
    bool m_refreshScheduled = false;
    bool m_publishScheduled = false;
};
