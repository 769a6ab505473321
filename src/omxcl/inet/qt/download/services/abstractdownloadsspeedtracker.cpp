/*
 * Keeps speed histories for running downloads and for parents with a summary, plus logs of the
 * overall speed. Keeper and summary signals decide only which ids have a history; the speeds
 * themselves are read in updateSpeeds(), once a second while the timer runs. The timer follows the
 * downloads tracker, and when the last download stops, histories and totals are dropped. Handlers
 * read the present record instead of trusting the notification, since a queued one may arrive
 * after the record has changed again or gone.
 */
#include "abstractdownloadsspeedtracker.h"

#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "inet/qt/download/manager/abstractparentdownloadssumminfosource.h"

#include <ctime>

AbstractDownloadsSpeedTracker::AbstractDownloadsSpeedTracker(
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos,
    QSharedPointer<AbstractParentDownloadsSummInfoSource> parentsSummInfos,
    QSharedPointer<AbstractDownloadsTracker> downloadsTracker, bool payloadSpeeds, int samplesCount,
    int totalSamplesCount, QObject* parent)
    : QObject(parent), m_runTimeInfos(std::move(runTimeInfos)), m_parentsSummInfos(std::move(parentsSummInfos)),
      m_downloadsTracker(std::move(downloadsTracker)), m_payloadSpeeds(payloadSpeeds), m_samplesCount(samplesCount),
      m_totalDownloadSamples(quint64(totalSamplesCount), 1), m_totalUploadSamples(quint64(totalSamplesCount), 1),
      m_clock([] { return qint64(std::time(nullptr)); })
{
    using Tracker = AbstractDownloadsSpeedTracker;
    // Only set here: the timer starts when downloads run, at the end of this constructor or in
    // onDownloadsRunning().
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &Tracker::updateSpeeds);
    // The keepers announce in whichever thread changed them (the engine's);
    // the histories are this object's, read by its timer: a change from another
    // thread is queued into this one.
    auto* keeper = m_runTimeInfos.data();
    connect(keeper, &AbstractDownloadsRunTimeInfosKeeper::added, this, &Tracker::onInfos2Added);
    connect(keeper, &AbstractDownloadsRunTimeInfosKeeper::reseted, this, &Tracker::onInfos2Reseted);
    // It reads the live state alone, never the flags.
    connect(keeper, &AbstractDownloadsRunTimeInfosKeeper::changed, this,
            [this](const QList<qint64>& ids, quint64, bool otherFieldsMoved) {
                if (otherFieldsMoved)
                    onInfos2Changed(ids);
            });
    connect(keeper, &AbstractDownloadsRunTimeInfosKeeper::removed, this, &Tracker::onInfos2Removed);
    if (m_parentsSummInfos) {
        connect(m_parentsSummInfos.data(), &AbstractParentDownloadsSummInfoSource::parentSummInfoChanged, this,
                &Tracker::onParentSummInfoChanged);
    }
    connect(m_downloadsTracker.data(), &AbstractDownloadsTracker::downloadsRunning, this, &Tracker::onDownloadsRunning);
    // Read after connecting, so a change made in between by another thread is queued and not lost.
    if (!m_runTimeInfos->isEmpty())
        onInfos2Reseted();
    // Downloads may be running already, and then no signal would come to start the timer.
    if (m_downloadsTracker->isDownloadsRunning())
        m_timer.start();
}

void AbstractDownloadsSpeedTracker::setSamplesCount(int n)
{
    if (n <= 0 || n == m_samplesCount)
        return;
    m_samplesCount = n;
    // Histories are changed in place, so readers holding one see the new limit too. The total logs
    // keep the size given at construction.
    for (const HistoryPtr& history : std::as_const(m_histories)) {
        history->downloadSamples.setMaxSamples(quint64(n));
        history->uploadSamples.setMaxSamples(quint64(n));
    }
}

AbstractDownloadsSpeedTracker::HistoryPtr AbstractDownloadsSpeedTracker::freshHistory() const
{
    return HistoryPtr::create(m_samplesCount);
}

void AbstractDownloadsSpeedTracker::clearTotals()
{
    m_totalDownloadSpeed = 0;
    m_totalUploadSpeed = 0;
    m_totalDownloadSamples.reset();
    m_totalUploadSamples.reset();
}

void AbstractDownloadsSpeedTracker::onDownloadsRunning(bool isRunning)
{
    if (isRunning) {
        m_timer.start();
        return;
    }
    m_timer.stop();
    // Only this object's references go; a reader's shared pointer keeps its history alive. With
    // the logs cleared, the next run does not continue the curves of the last one.
    m_histories.clear();
    m_parentHistories.clear();
    clearTotals();
}

void AbstractDownloadsSpeedTracker::onInfos2Reseted()
{
    // Running downloads begin with empty histories again, even those that had one. Parent
    // histories are left to onParentSummInfoChanged().
    m_histories.clear();
    clearTotals();
    // In place: a copy of the table held here makes the engine's next write copy every record.
    m_runTimeInfos->readAll([this](qint64 id, const AbstractDownloadRunTimeInfo& info) {
        if (info.live->running)
            m_histories.insert(id, freshHistory());
    });
}

QList<bool> AbstractDownloadsSpeedTracker::areRunning(const QList<qint64>& ids) const
{
    // One lock for the list and no copy of each record: the start lists every download.
    return m_runTimeInfos->readEach(ids, [](const auto* info) { return info && info->live->running; });
}

void AbstractDownloadsSpeedTracker::onInfos2Added(QList<qint64> ids)
{
    const QList<bool> running = areRunning(ids);
    for (qsizetype i = 0; i < ids.size(); ++i) {
        // insert() replaces a history already held under this id, so an added download starts
        // anew. onInfos2Changed() does the opposite and keeps what it finds.
        if (running[i])
            m_histories.insert(ids[i], freshHistory());
    }
}

void AbstractDownloadsSpeedTracker::onInfos2Changed(QList<qint64> ids)
{
    m_runTimeInfos->forEachOf(ids, [this](qint64 id, const AbstractDownloadRunTimeInfo* info) {
        // A null info means the record is gone, which counts as not running. A download that stops
        // and starts again gets a new history if the stop was seen here in between; otherwise the
        // old one goes on.
        if (!info || !info->live->running)
            m_histories.remove(id);
        else if (!m_histories.contains(id))
            m_histories.insert(id, freshHistory());
    });
}

void AbstractDownloadsSpeedTracker::onInfos2Removed(QList<qint64> ids)
{
    for (qint64 id : ids)
        m_histories.remove(id);
}

void AbstractDownloadsSpeedTracker::onParentSummInfoChanged(QList<qint64> ids)
{
    for (qint64 id : ids) {
        // A parent's history lives as long as its summary, whether or not the parent is running;
        // updateSpeeds() skips it while it is not.
        if (!m_parentsSummInfos || !m_parentsSummInfos->hasSummInfo(id))
            m_parentHistories.remove(id);
        else if (!m_parentHistories.contains(id))
            m_parentHistories.insert(id, freshHistory());
    }
}

// A log takes no zeros before its first real value: a download that has not
// moved a byte yet has no speed to speak of.
void AbstractDownloadsSpeedTracker::addSpeeds(DownloadSpeedsHistory& history, qint64 download, qint64 upload,
                                              qint64 now) const
{
    auto add = [now](DownloadSpeedSamples& samples, qint64 value) {
        // Once the log holds a sample or has an interval started, zeros are taken as well, so a
        // stall shows as a drop to zero and not as a gap.
        if (value != 0 || !samples.isEmpty() || samples.intervalStart() != 0)
            samples.addSample(value, now);
    };
    // The two logs begin independently: a download that receives at once but sends only a minute
    // later has an upload log that starts a minute later.
    add(history.downloadSamples, download);
    add(history.uploadSamples, upload);
    // Zero means not set yet. The first non-zero download speed fixes the time, and upload alone
    // does not.
    if (history.firstDownloadTime == 0 && download != 0)
        history.firstDownloadTime = now;
}

void AbstractDownloadsSpeedTracker::updateSpeeds()
{
    // One time for the whole pass, so samples of different downloads and of the totals line up.
    const qint64 now = m_clock();
    qint64 totalDownload = 0;
    qint64 totalUpload = 0;
    for (auto it = m_histories.cbegin(); it != m_histories.cend(); ++it) {
        // Copied out once, so the running state and the speeds below belong together even if the
        // record changes meanwhile.
        const AbstractDownloadLiveState live = m_runTimeInfos->info(it.key()).live;
        // A download may have stopped before its notification reached onInfos2Changed(). It then
        // adds no sample and nothing to the totals.
        if (!live.running)
            continue;
        const qint64 download = m_payloadSpeeds ? live.payloadDownloadSpeed : live.downloadSpeed;
        const qint64 upload = m_payloadSpeeds ? live.payloadUploadSpeed : live.uploadSpeed;
        addSpeeds(**it, download, upload, now);
        totalDownload += download;
        totalUpload += upload;
    }
    if (m_parentsSummInfos) {
        // Parents get samples but stay out of the totals, which count the downloads themselves.
        // Two downloads at 300 and 200 give 500, and a parent summing them up must not make it
        // 1000.
        for (auto it = m_parentHistories.cbegin(); it != m_parentHistories.cend(); ++it) {
            const AbstractDownloadLiveState live = m_parentsSummInfos->summInfo(it.key()).live;
            if (!live.running)
                continue;
            addSpeeds(**it, m_payloadSpeeds ? live.payloadDownloadSpeed : live.downloadSpeed,
                      m_payloadSpeeds ? live.payloadUploadSpeed : live.uploadSpeed, now);
        }
    }
    m_totalDownloadSpeed = totalDownload;
    m_totalUploadSpeed = totalUpload;
    // Added without the check in addSpeeds(), so a second in which nothing moved is logged as zero
    // from the very start.
    m_totalDownloadSamples.addSample(totalDownload, now);
    m_totalUploadSamples.addSample(totalUpload, now);
}
