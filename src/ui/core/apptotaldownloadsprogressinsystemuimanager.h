#pragma once

#include <QObject>
#include <QSharedPointer>
#include <functional>
#include <memory>

class AbstractDownloadsStatsKeeper;
class AppProgressUiManager;

// The combined progress and speeds of the downloads in progress, shown on the
// launcher entry. Progress values reach the sink at most once a second unless
// a refresh is forced; texts and state only when they change.
class AppTotalDownloadsProgressInSystemUiManager : public QObject
{
    Q_OBJECT

public:
    struct Statistics
    {
        qint64 downloadSpeed = 0;
        qint64 uploadSpeed = 0;
        qint64 selectedSize = 0; // -1: not known
        qint64 selectedBytesDownloaded = 0;
    };
    using Clock = std::function<qint64()>; // milliseconds, monotonic

    static constexpr qint64 NoSpeedUpTo = 60;
    static constexpr qint64 ProgressIntervalMs = 1000;

    AppTotalDownloadsProgressInSystemUiManager(std::shared_ptr<AppProgressUiManager> sink,
                                               QSharedPointer<AbstractDownloadsStatsKeeper> statistics,
                                               QObject* parent = nullptr, Clock clock = {});

public slots:
    void update();
    void forceUpdate();
    void showUploadSpeed(bool show);

protected:
    // Separate so that the first refresh can wait for a subclass's own values.
    AppTotalDownloadsProgressInSystemUiManager(std::shared_ptr<AppProgressUiManager> sink,
                                               QSharedPointer<AbstractDownloadsStatsKeeper> statistics,
                                               QObject* parent, Clock clock, bool refreshNow);
    virtual Statistics readStatistics() const;

private:
    void refresh(bool force);

    std::shared_ptr<AppProgressUiManager> m_sink;
    QSharedPointer<AbstractDownloadsStatsKeeper> m_statistics;
    Clock m_clock;
    bool m_showUploadSpeed = true;
    bool m_lastProgressVisible = false;
    bool m_lastActive = false;
    qint64 m_lastDownloadSpeed = -1;
    qint64 m_lastUploadSpeed = -1;
    qint64 m_progressSentAt = -1; // never
};
