/*
 * Compares each running download's mean speed with a limit and keeps the verdict in two places
 * that must agree: the set of slow ids and a bit in the run-time infos. Enabling creates the speed
 * tracker, whose sampling timer then drives the check; disabling destroys the tracker and clears
 * the bit from the ids still in the set. Set and bit change together, when a download crosses the
 * limit.
 */
#include "unacceptablyslowdownloadstracker.h"

#include "abstractdownloadsspeedtracker.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "inet/qt/download/manager/abstractparentdownloadssumminfosource.h"
#include "qtapplogstream.h"

#include <QTimer>

#define USDT_LOG OMX_LOG(4, 0x1) << "[UnacceptablySlowDownloadsTracker]: "

namespace {
constexpr quint64 s_unacceptablySlowFlag = 0x10000;
}

UnacceptablySlowDownloadsTracker::UnacceptablySlowDownloadsTracker(
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos,
    QSharedPointer<AbstractParentDownloadsSummInfoSource> parentsSummInfos,
    QSharedPointer<AbstractDownloadsTracker> downloadsTracker, QObject* parent)
    : QObject(parent), m_runTimeInfos(std::move(runTimeInfos)), m_parentsSummInfos(std::move(parentsSummInfos)),
      m_downloadsTracker(std::move(downloadsTracker))
{
}

UnacceptablySlowDownloadsTracker::~UnacceptablySlowDownloadsTracker() = default;

void UnacceptablySlowDownloadsTracker::applySettings(const Settings& s)
{
    if (s.speed < 0 || s.interval <= 0)
        return;
    m_settings = s;
    if (s.enabled) {
        if (!m_speedTracker) {
            m_speedTracker = std::make_unique<AbstractDownloadsSpeedTracker>(
                m_runTimeInfos, m_parentsSummInfos, m_downloadsTracker, true, s.interval, 180);
            // After the sampling, connected first: each pass sees that second's samples.
            connect(&m_speedTracker->samplingTimer(), &QTimer::timeout, this,
                    &UnacceptablySlowDownloadsTracker::process);
        } else {
            // Reuses the existing tracker, so its timer stays connected to process() just once.
            m_speedTracker->setSamplesCount(s.interval);
        }
        return;
    }
    if (!m_speedTracker)
        return;
    m_speedTracker.reset();
    // Emptied before the flags are cleared, so code that reacts to a flag change already sees no
    // slow downloads.
    const QSet<qint64> slow = std::exchange(m_slowDownloads, {});
    for (qint64 id : slow)
        m_runTimeInfos->changeFlags(id, s_unacceptablySlowFlag, BfumClear, false);
}

void UnacceptablySlowDownloadsTracker::process()
{
    if (!m_settings.enabled || !m_speedTracker)
        return;
    const QSet<qint64> running = m_downloadsTracker->runningIds();
    for (qint64 id : running) {
        const auto history = m_speedTracker->speedSamples(id);
        // Waits for a full window: with interval 180, a download with 179 samples is skipped and
        // keeps its present state.
        if (!history || history->downloadSamples.size() < quint64(m_settings.interval))
            continue;
        const qint64 mean = history->downloadSamples.averageOfLast(0);
        // The limit itself counts as slow: with speed 1000, a mean of 1000 marks and 1001 unmarks.
        if (mean <= m_settings.speed) {
            if (m_slowDownloads.contains(id))
                continue;
            USDT_LOG << "download #" << id << " is too slow";
            m_slowDownloads.insert(id);
            m_runTimeInfos->changeFlags(id, s_unacceptablySlowFlag, BfumAdd, false);
        } else if (m_slowDownloads.remove(id)) {
            USDT_LOG << "download #" << id << " is NOT too slow anymore";
            m_runTimeInfos->changeFlags(id, s_unacceptablySlowFlag, BfumClear, false);
        }
    }
}
