/*
 * Averages recent speed samples for one download, taking the sample history from the speed tracker
 * on each call and storing nothing here. Download speed prefers the parent's history, while upload
 * speed reads only the download's own.
 */
#include "trackers/abstractuidownloadsspeedtracker.h"

#include "inet/qt/download/services/abstractdownloadsspeedtracker.h"

#include <utility>

namespace {

// The newest sample and up to 30 before it.
constexpr quint64 s_uiAverageSpeedSamplesBefore = 30;

} // namespace

AbstractUiDownloadsSpeedTracker::AbstractUiDownloadsSpeedTracker(
    QSharedPointer<AbstractDownloadsSpeedTracker> speedTracker, QObject* parent)
    : QObject(parent), m_speedTracker(std::move(speedTracker))
{
}

AbstractUiDownloadsSpeedTracker::~AbstractUiDownloadsSpeedTracker() = default;

qlonglong AbstractUiDownloadsSpeedTracker::averageDownloadSpeed(qlonglong downloadId) const
{
    // The download's own history is only a fallback, asked for when the lookup of parent samples
    // gives a null pointer.
    AbstractDownloadsSpeedTracker::HistoryPtr history = m_speedTracker->parentSpeedSamples(downloadId);
    if (!history)
        history = m_speedTracker->speedSamples(downloadId);
    return history ? history->downloadSamples.averageOfLast(s_uiAverageSpeedSamplesBefore) : 0;
}

qlonglong AbstractUiDownloadsSpeedTracker::averageUploadSpeed(qlonglong downloadId) const
{
    const AbstractDownloadsSpeedTracker::HistoryPtr history = m_speedTracker->speedSamples(downloadId);
    return history ? history->uploadSamples.averageOfLast(s_uiAverageSpeedSamplesBefore) : 0;
}
