/*
 * Keeps a copy of the keeper's total payload speeds and signals a change only for the total that
 * differs, so a report with equal numbers causes no update.
 */
#include "trackers/abstractuidownloadsstats.h"

#include "inet/qt/download/manager/abstractdownloadsstatskeeper.h"

#include <utility>

AbstractUiDownloadsStats::AbstractUiDownloadsStats(QSharedPointer<AbstractDownloadsStatsKeeper> statsKeeper,
                                                   QObject* parent)
    : QObject(parent), m_statsKeeper(std::move(statsKeeper))
{
    connect(m_statsKeeper.data(), &AbstractDownloadsStatsKeeper::changed, this, &AbstractUiDownloadsStats::onStatsChanged);
}

AbstractUiDownloadsStats::~AbstractUiDownloadsStats() = default;

void AbstractUiDownloadsStats::onStatsChanged()
{
    const AbstractDownloadsStatsKeeper::TotalSpeeds totals = m_statsKeeper->totalSpeeds();
    // Each field is stored before its signal, so a slot that reads the property back gets the new
    // value.
    if (totals.payloadDownloadSpeed != m_totalDownloadSpeed) {
        m_totalDownloadSpeed = totals.payloadDownloadSpeed;
        emit totalDownloadSpeedChanged();
    }
    if (totals.payloadUploadSpeed != m_totalUploadSpeed) {
        m_totalUploadSpeed = totals.payloadUploadSpeed;
        emit totalUploadSpeedChanged();
    }
}
