/*
 * Decides from the pack's running downloads whether the program may end by itself. Each
 * notification and each change of the ignore option goes to refresh, which raises the flag at once
 * but lowers it only through the single-shot timer. stateChanged is emitted only when the flag
 * really flips.
 */
#include "dmcoreautoshutdownpreventer.h"

#include "inet/qt/download/abstractdownloadspack.h"
#include "inet/qt/download/manager/abstractdownloadsmanager.h"

#include <QSet>
#include <QTimer>

DmCoreAutoShutdownPreventer::DmCoreAutoShutdownPreventer(QSharedPointer<AbstractDownloadsManager> downloadsManager,
                                                         QObject* parent)
    : QtAppAutoShutdownPreventObject(parent), m_pack(downloadsManager ? downloadsManager->pack() : nullptr),
      m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(NotRunningGraceMs);
    connect(m_timer, &QTimer::timeout, this, &DmCoreAutoShutdownPreventer::onDownloadsNotRunningForTooLong);
    if (m_pack) {
        connect(m_pack.data(), &AbstractDownloadsPack::downloadRunning, this,
                &DmCoreAutoShutdownPreventer::onDownloadRunning);
    }
}

DmCoreAutoShutdownPreventer::~DmCoreAutoShutdownPreventer() = default;

void DmCoreAutoShutdownPreventer::setIgnoreFinishedDownloads(bool ignore)
{
    if (ignore == m_ignoreFinished)
        return;
    m_ignoreFinished = ignore;
    refresh();
}

void DmCoreAutoShutdownPreventer::onDownloadRunning(qlonglong, bool)
{
    refresh();
}

void DmCoreAutoShutdownPreventer::onDownloadsNotRunningForTooLong()
{
    if (m_preventing.exchange(false))
        emit stateChanged();
}

bool DmCoreAutoShutdownPreventer::runningDownloadsMatter() const
{
    if (!m_pack)
        return false;
    const QSet<qint64> running = m_pack->runningDownloadsIds();
    if (running.isEmpty())
        return false;
    if (!m_ignoreFinished)
        return true;
    for (qint64 id : running) {
        const auto download = m_pack->download(id);
        // An id whose download can no longer be fetched does not count; one unfinished download is
        // enough to answer true.
        if (download && !download->info().isFinishedFinalDownload())
            return true;
    }
    return false;
}

void DmCoreAutoShutdownPreventer::refresh()
{
    if (runningDownloadsMatter()) {
        m_timer->stop();
        if (!m_preventing.exchange(true))
            emit stateChanged();
        return;
    }
    // A timer already counting is left alone, so further notifications cannot stretch the wait:
    // started at 0 ms and refreshed at 6000 ms, it still fires about 10000 ms after the start.
    if (m_preventing.load() && !m_timer->isActive())
        m_timer->start();
}
