/*
 * Holds one batch of records between owner and consumer and passes requests for more on as a
 * signal.
 */
#include "msbatchdownloadssource.h"

MsBatchDownloadsSource::MsBatchDownloadsSource(QObject* parent) : AbstractNewDownloadsSource(parent) {}

MsBatchDownloadsSource::~MsBatchDownloadsSource() = default;

AbstractNewDownloadsSource::Downloads MsBatchDownloadsSource::takeDownloads()
{
    // A second take without a new batch returns an empty one.
    return std::exchange(m_downloads, {});
}

void MsBatchDownloadsSource::setDownloads(Downloads downloads)
{
    m_downloads = std::move(downloads);
}

void MsBatchDownloadsSource::retrieveMoreDownloads()
{
    emit needMoreDownloads();
}
