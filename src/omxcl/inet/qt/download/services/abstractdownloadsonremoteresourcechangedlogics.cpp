/*
 * Listens to flag changes and issues a restart command for each download whose
 * remote-resource-changed flag has just gone from clear to set. The three signal lists are
 * parallel: index i describes one download in all of them. While the feature is disabled, changes
 * are dropped and not remembered for later.
 */
#include "abstractdownloadsonremoteresourcechangedlogics.h"

#include "abstractdownloadsinfosflagstracker.h"
#include "inet/qt/download/abstractdownloadpersistentinfo.h"
#include "inet/qt/download/abstractdownloadtypes.h"
#include "inet/qt/download/manager/abstractdownloadsmanager.h"

#include <algorithm>

AbstractDownloadsOnRemoteResourceChangedLogics::AbstractDownloadsOnRemoteResourceChangedLogics(
    QWeakPointer<AbstractDownloadsInfosFlagsTracker> flagsTracker,
    QSharedPointer<AbstractDownloadsManager> downloadsManager, QObject* parent)
    : QObject(parent), m_downloadsManager(std::move(downloadsManager))
{
    // With an expired tracker no connection is made, and this object then does nothing.
    if (const auto tracker = flagsTracker.toStrongRef())
        connect(tracker.data(), &AbstractDownloadsInfosFlagsTracker::flagsChanged, this,
                &AbstractDownloadsOnRemoteResourceChangedLogics::onFlagsChanged);
}

AbstractDownloadsOnRemoteResourceChangedLogics::~AbstractDownloadsOnRemoteResourceChangedLogics() = default;

void AbstractDownloadsOnRemoteResourceChangedLogics::onFlagsChanged(QList<qint64> ids, QList<quint64> prevFlags,
                                                                    QList<quint64> currentFlags)
{
    if (!m_enabled || !m_downloadsManager)
        return;
    constexpr quint64 changed = AbstractDownloadPersistentInfo::FlagRemoteResourceChanged;
    // Lists of unequal length come from no tracker of ours: only the common part counts.
    const qsizetype count = std::min({ids.size(), prevFlags.size(), currentFlags.size()});
    for (qsizetype i = 0; i < count; ++i) {
        // Only the rising edge counts: clear before and set now restarts, while set in both, as
        // when some other flag changed, does not restart the download again.
        if ((currentFlags.at(i) & changed) && !(prevFlags.at(i) & changed))
            m_downloadsManager->doDownloadCommand(ids.at(i), AdcRestart, true, false);
    }
}
