#pragma once

#include "downloadspeedshistory.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QTimer>
#include <functional>

class AbstractDownloadsRunTimeInfosKeeper;
class AbstractDownloadsTracker;
class AbstractParentDownloadsSummInfoSource;

// Samples, once a second while downloads run, the speeds of every running
// download, of every parent with a summary and of all downloads together.
// Histories are shared, so a reader keeps one after the tracker dropped it.
class AbstractDownloadsSpeedTracker : public QObject
{
    Q_OBJECT
public:
    using HistoryPtr = QSharedPointer<DownloadSpeedsHistory>;
    // Wall-clock seconds since the epoch.
    using Clock = std::function<qint64()>;

    AbstractDownloadsSpeedTracker(QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos,
                                  QSharedPointer<AbstractParentDownloadsSummInfoSource> parentsSummInfos,
                                  QSharedPointer<AbstractDownloadsTracker> downloadsTracker, bool payloadSpeeds,
                                  int samplesCount, int totalSamplesCount, QObject* parent = nullptr);

    void setClock(Clock clock) { m_clock = std::move(clock); }
    QTimer& samplingTimer() { return m_timer; }

    HistoryPtr speedSamples(qint64 id) const { return m_histories.value(id); }
    HistoryPtr parentSpeedSamples(qint64 id) const { return m_parentHistories.value(id); }
    const DownloadSpeedSamples& totalDownloadSpeedSamples() const { return m_totalDownloadSamples; }
    const DownloadSpeedSamples& totalUploadSpeedSamples() const { return m_totalUploadSamples; }
    qint64 totalDownloadSpeed() const { return m_totalDownloadSpeed; }
    qint64 totalUploadSpeed() const { return m_totalUploadSpeed; }
    int samplesCount() const { return m_samplesCount; }
    // Applies to the download histories now and to every history made later.
    void setSamplesCount(int n);

public slots:
    void onDownloadsRunning(bool isRunning);
    void onInfos2Reseted();
    void onInfos2Added(QList<qint64> ids);
    void onInfos2Changed(QList<qint64> ids);
    void onInfos2Removed(QList<qint64> ids);
    void onParentSummInfoChanged(QList<qint64> ids);
    void updateSpeeds();

private:
    HistoryPtr freshHistory() const;
    // Whether each of `ids` is running, in order; false for an id without a record.
    QList<bool> areRunning(const QList<qint64>& ids) const;
    void addSpeeds(DownloadSpeedsHistory& history, qint64 download, qint64 upload, qint64 now) const;
    void clearTotals();

    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> m_runTimeInfos;
    QSharedPointer<AbstractParentDownloadsSummInfoSource> m_parentsSummInfos;
    QSharedPointer<AbstractDownloadsTracker> m_downloadsTracker;
    bool m_payloadSpeeds;
    int m_samplesCount;
    QHash<qint64, HistoryPtr> m_histories;
    QHash<qint64, HistoryPtr> m_parentHistories;
    qint64 m_totalDownloadSpeed = 0;
    qint64 m_totalUploadSpeed = 0;
    DownloadSpeedSamples m_totalDownloadSamples;
    DownloadSpeedSamples m_totalUploadSamples;
    QTimer m_timer;
    Clock m_clock;
};
