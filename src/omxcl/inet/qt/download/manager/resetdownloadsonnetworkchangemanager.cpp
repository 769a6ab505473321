/*
 * Reacts to a change of network type in two steps: it walks the downloads of the pack and collects
 * the ids worth restarting, then passes each to the auto-start manager. Running downloads are
 * chosen by their resume support, the others by the kind and age of their last error.
 */
#include "inet/qt/download/manager/resetdownloadsonnetworkchangemanager.h"

#include "inet/qt/download/abstractdownloadspack.h"
#include "inet/qt/download/manager/abstractdownloadsmanager.h"
#include "inet/qt/download/services/abstractdownloadsautostartmanager.h"
#include "qt/network/qtnetworkinformation.h"
#include "qtapplogstream.h"

namespace {

constexpr int kResetResumeSupportAbsent = 2;

} // namespace

// An empty clock function is replaced here, so m_clock can always be called. Without network
// information nothing is connected and the object stays idle.
ResetDownloadsOnNetworkChangeManager::ResetDownloadsOnNetworkChangeManager(
    QSharedPointer<AbstractDownloadsManager> downloadsManager,
    QSharedPointer<AbstractDownloadsAutoStartManager> autoStartManager,
    QSharedPointer<QtNetworkInformation> networkInformation, QObject* parent, Clock clock)
    : QObject(parent),
      m_downloadsManager(std::move(downloadsManager)),
      m_autoStartManager(std::move(autoStartManager)),
      m_networkInformation(std::move(networkInformation)),
      m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
    if (m_networkInformation)
        connect(m_networkInformation.data(), &QtNetworkInformation::networkTypeChanged, this,
                &ResetDownloadsOnNetworkChangeManager::onNetworkTypeChanged);
}

ResetDownloadsOnNetworkChangeManager::~ResetDownloadsOnNetworkChangeManager() = default;

void ResetDownloadsOnNetworkChangeManager::onNetworkTypeChanged()
{
    OMX_LOG_DEFAULT << "[ResetDownloadsOnNetworkChangeManager]: default network configuration changed";
    if (!m_downloadsManager || !m_autoStartManager)
        return;
    const QDateTime now = m_clock();
    const QSharedPointer<AbstractDownloadsPack> pack = m_downloadsManager->pack();
    QList<qint64> selected;
    const QList<qint64> ids = pack->downloadsIds();
    for (qint64 id : ids) {
        const QSharedPointer<AbstractDownload> d = pack->download(id);
        if (!d)
            continue;
        if (d->isRunning()) {
            if (d->info().resumeSupport != kResetResumeSupportAbsent)
                selected.append(id);
            // A running download is judged by resume support alone; its last error is not looked
            // at.
            continue;
        }
        const AbstractError error = d->lastError();
        const QDateTime errorTime = d->lastErrorTime();
        // An error 2999 ms old is selected, one 3000 ms old is not. A time later than now gives a
        // negative age and passes too.
        if (error.code != 0 && error.category == "QtNetworkError" && errorTime.isValid()
            && errorTime.msecsTo(now) < RecentErrorMs)
            selected.append(id);
    }
    // Resetting starts only after the choice is complete, so what one reset does cannot sway the
    // choice of another download.
    for (qint64 id : std::as_const(selected))
        m_autoStartManager->resetDownloading(id);
}
