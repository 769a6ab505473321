#pragma once

#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <memory>

class AbstractDownloadsRunTimeInfosKeeper;
class AbstractDownloadsSpeedTracker;
class AbstractDownloadsTracker;
class AbstractParentDownloadsSummInfoSource;

// Marks running downloads whose mean download speed over the last `interval`
// seconds is at or below `speed` with the run-time bit 0x10000, and unmarks
// them once faster. It looks at each sampling of its speed tracker, which
// samples only while downloads run. Network thread.
class UnacceptablySlowDownloadsTracker : public QObject
{
    Q_OBJECT
public:
    struct Settings
    {
        bool enabled = false;
        qint64 speed = 0;  // bytes per second
        int interval = 180; // seconds, and so the samples compared
    };

    UnacceptablySlowDownloadsTracker(QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos,
                                     QSharedPointer<AbstractParentDownloadsSummInfoSource> parentsSummInfos,
                                     QSharedPointer<AbstractDownloadsTracker> downloadsTracker,
                                     QObject* parent = nullptr);
    ~UnacceptablySlowDownloadsTracker() override;

    // A negative speed or an interval below 1 changes nothing, enabled included.
    void applySettings(const Settings& s);
    Settings settings() const { return m_settings; }
    QSet<qint64> slowDownloads() const { return m_slowDownloads; }
    // Present only while enabled; tests drive its sampling.
    AbstractDownloadsSpeedTracker* speedTracker() const { return m_speedTracker.get(); }

private slots:
    void process();

private:
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> m_runTimeInfos;
    QSharedPointer<AbstractParentDownloadsSummInfoSource> m_parentsSummInfos;
    QSharedPointer<AbstractDownloadsTracker> m_downloadsTracker;
    Settings m_settings;
    std::unique_ptr<AbstractDownloadsSpeedTracker> m_speedTracker;
    QSet<qint64> m_slowDownloads;
};
