/*
 * Turns the download totals into calls on a progress sink. The statistics keeper's signals lead to
 * refresh(), which reads the totals, decides what is worth showing and sends the parts that differ
 * from the last ones sent. The m_last members mirror what the sink was told, so they must change
 * only together with a send.
 */
#include "core/apptotaldownloadsprogressinsystemuimanager.h"

#include <QElapsedTimer>

#include "appbytestext.h"
#include "inet/qt/download/manager/abstractdownloadsstatskeeper.h"
#include "qt/misc/notifications/appprogressuimanager.h"

namespace {
// The timer starts on the first call, so the first reading is about 0; "never sent" is therefore
// -1 and not 0.
qint64 monotonicMs()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

std::string speedText(qint64 speed)
{
    return speed < 0 ? std::string() : bytesAsText(speed, true, true, false).toStdString();
}
} // namespace

AppTotalDownloadsProgressInSystemUiManager::AppTotalDownloadsProgressInSystemUiManager(
    std::shared_ptr<AppProgressUiManager> sink, QSharedPointer<AbstractDownloadsStatsKeeper> statistics,
    QObject* parent, Clock clock)
    : AppTotalDownloadsProgressInSystemUiManager(std::move(sink), std::move(statistics), parent, std::move(clock), true)
{
}

AppTotalDownloadsProgressInSystemUiManager::AppTotalDownloadsProgressInSystemUiManager(
    std::shared_ptr<AppProgressUiManager> sink, QSharedPointer<AbstractDownloadsStatsKeeper> statistics,
    QObject* parent, Clock clock, bool refreshNow)
    : QObject(parent)
    , m_sink(std::move(sink))
    , m_statistics(std::move(statistics))
    , m_clock(clock ? std::move(clock) : Clock(monotonicMs))
{
    if (m_statistics) {
        connect(m_statistics.data(), &AbstractDownloadsStatsKeeper::inProgressSummInfoChanged, this,
                &AppTotalDownloadsProgressInSystemUiManager::update);
        connect(m_statistics.data(), &AbstractDownloadsStatsKeeper::changed, this,
                &AppTotalDownloadsProgressInSystemUiManager::update);
    }
    // readStatistics() is virtual, but a call from this constructor reaches this class's version;
    // a subclass passes false and refreshes once its own values are ready.
    if (refreshNow)
        update();
}

void AppTotalDownloadsProgressInSystemUiManager::update()
{
    refresh(false);
}

void AppTotalDownloadsProgressInSystemUiManager::forceUpdate()
{
    refresh(true);
}

void AppTotalDownloadsProgressInSystemUiManager::showUploadSpeed(bool show)
{
    if (show == m_showUploadSpeed)
        return;
    m_showUploadSpeed = show;
    refresh(true);
}

AppTotalDownloadsProgressInSystemUiManager::Statistics AppTotalDownloadsProgressInSystemUiManager::readStatistics() const
{
    Statistics s;
    // Without a keeper all figures stay 0, which means no progress and no speeds.
    if (!m_statistics)
        return s;
    const AbstractDownloadsStatsKeeper::TotalSpeeds speeds = m_statistics->totalSpeeds();
    const AbstractDownloadSummInfo summary = m_statistics->inProgressSummInfo();
    s.downloadSpeed = speeds.downloadSpeed;
    s.uploadSpeed = speeds.uploadSpeed;
    s.selectedSize = summary.selectedSize;
    s.selectedBytesDownloaded = summary.selectedBytesDownloaded;
    return s;
}

void AppTotalDownloadsProgressInSystemUiManager::refresh(bool force)
{
    if (!m_sink)
        return;
    const Statistics s = readStatistics();
    // An unknown size counts as progress; 0 of 0 and 100 of 100 do not.
    const bool progressVisible = s.selectedSize == -1 || s.selectedBytesDownloaded < s.selectedSize;
    // Speeds up to the limit become -1, which gives an empty text: 60 turns into -1, 61 stays 61.
    const qint64 download = s.downloadSpeed > NoSpeedUpTo ? s.downloadSpeed : -1;
    const qint64 upload = m_showUploadSpeed && s.uploadSpeed > NoSpeedUpTo ? s.uploadSpeed : -1;

    bool active = false;
    if (progressVisible || download != -1 || upload != -1) {
        const qint64 now = m_clock();
        // After a send at 5000, an unforced call at 5400 is skipped and one at 6000 goes out.
        if (progressVisible && (force || m_progressSentAt < 0 || now - m_progressSentAt >= ProgressIntervalMs)) {
            m_sink->setProgress(s.selectedBytesDownloaded, s.selectedSize);
            m_progressSentAt = now;
        }
        if (force || download != m_lastDownloadSpeed) {
            m_lastDownloadSpeed = download;
            m_sink->setDownloadSpeedText(speedText(download));
        }
        if (force || upload != m_lastUploadSpeed) {
            m_lastUploadSpeed = upload;
            m_sink->setUploadSpeedText(speedText(upload));
        }
        active = true;
    }

    // The state goes last, so the sink already has the new values when it is told to show them.
    // When nothing is left to show, the texts are not touched and this call alone reports it.
    if (force || progressVisible != m_lastProgressVisible || active != m_lastActive) {
        m_lastProgressVisible = progressVisible;
        m_lastActive = active;
        m_sink->setProgressState(progressVisible, active);
    }
}
