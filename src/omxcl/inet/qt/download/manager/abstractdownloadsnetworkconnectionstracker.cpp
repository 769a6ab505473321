/*
 * Keeps connection samples for each running download of a pack and answers with a peak drawn from
 * them. The pack's signals drive it: a starting download gets a fresh sample set, a stopped or
 * removed one loses it, and the timer runs while the pack does. On a tick, refresh() reads the
 * clock once and adds every tracked download's current total under that one time.
 */
#include "inet/qt/download/manager/abstractdownloadsnetworkconnectionstracker.h"

#include "inet/qt/download/abstractdownloadspack.h"

#include <QDateTime>
#include <QTimer>

AbstractDownloadsNetworkConnectionsTracker::AbstractDownloadsNetworkConnectionsTracker(
    QSharedPointer<AbstractDownloadsPack> pack, quint64 samplesCount, QObject* parent)
    : QObject(parent),
      m_pack(std::move(pack)),
      m_samplesCount(samplesCount),
      m_clock([] { return QDateTime::currentSecsSinceEpoch(); })
{
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &AbstractDownloadsNetworkConnectionsTracker::refresh);
    connect(m_pack.data(), &AbstractDownloadsPack::running, this,
            &AbstractDownloadsNetworkConnectionsTracker::onDownloadsRunning);
    connect(m_pack.data(), &AbstractDownloadsPack::downloadRunning, this,
            &AbstractDownloadsNetworkConnectionsTracker::onDownloadRunning);
    connect(m_pack.data(), &AbstractDownloadsPack::downloadsRemoved, this,
            &AbstractDownloadsNetworkConnectionsTracker::onDownloadsRemoved);
    // The signals connected above report later changes, so downloads already running are taken in
    // here by hand.
    const QSet<qint64> running = m_pack->runningDownloadsIds();
    if (!running.isEmpty()) {
        m_timer->start();
        for (qint64 id : running)
            onDownloadRunning(id, true);
    }
}

AbstractDownloadsNetworkConnectionsTracker::~AbstractDownloadsNetworkConnectionsTracker() = default;

void AbstractDownloadsNetworkConnectionsTracker::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

int AbstractDownloadsNetworkConnectionsTracker::maxConnectionsCount(qint64 id) const
{
    const auto it = m_samples.constFind(id);
    return it == m_samples.cend() ? -1 : it->maxClosed();
}

void AbstractDownloadsNetworkConnectionsTracker::onDownloadsRunning(bool isRunning)
{
    if (isRunning) {
        m_timer->start();
        return;
    }
    m_timer->stop();
    // From here until a download starts again, maxConnectionsCount() gives -1 for every id.
    m_samples.clear();
}

void AbstractDownloadsNetworkConnectionsTracker::onDownloadsRemoved(QList<qint64> ids)
{
    for (qint64 id : ids)
        m_samples.remove(id);
}

void AbstractDownloadsNetworkConnectionsTracker::onDownloadRunning(qint64 id, bool running)
{
    if (!running) {
        m_samples.remove(id);
        return;
    }
    // Replaces the samples left from an earlier run, so an old peak does not carry over.
    m_samples.insert(id, DownloadConnectionsSamples(m_samplesCount));
    // Samples at once instead of waiting up to a second for the tick; the other tracked downloads
    // get an extra sample too.
    refresh();
}

void AbstractDownloadsNetworkConnectionsTracker::refresh()
{
    const qint64 now = m_clock();
    for (auto it = m_samples.begin(); it != m_samples.end(); ++it) {
        const auto download = m_pack->download(it.key());
        if (!download)
            continue;
        // A download's count is the sum over its map: entries with counts 3 and 2 add one sample
        // of 5.
        int count = 0;
        for (const auto& entry : download->connectionsMap())
            count += entry.count;
        it->add(count, now);
    }
}
