/*
 * Tells QML which downloads have a link that likely expired. Flag changes and failures put an id
 * into m_new; nextNewExpiredDownloadId moves it into m_open and m_notified, and
 * onExpiredDownloadNotificationFinished takes it out of m_open. m_notified remembers the hand-out
 * beyond that. Losing the flag, or removal of the download, clears the id from all three sets.
 */
#include "downloads/cppqmlexpireddownloadsnotifier.h"

#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadstracker.h"
#include "inet/qt/download/services/abstractdownloadsruntimeinfosflagstracker.h"
#include "inet/qt/download/services/downloadsstartedbyusermanager.h"
#include "inet/qt/download/services/expireddownloadsmanager.h"
#include "qtapplogstream.h"

namespace {
constexpr quint64 ExpiredFlag = ExpiredDownloadsManager::LinkLikelyExpiredFlag;
constexpr quint64 StartedByUserFlag = DownloadsStartedByUserManager::StartedByUserFlag;
} // namespace

CppQmlExpiredDownloadsNotifier::CppQmlExpiredDownloadsNotifier(
    QSharedPointer<AbstractDownloadsTracker> downloadsTracker, QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfosKeeper,
    QSharedPointer<AbstractDownloadsRunTimeInfosFlagsTracker> flagsTracker, QObject* parent)
    : QObject(parent), m_runTimeInfosKeeper(std::move(runTimeInfosKeeper))
{
    // A source may be null; its connection is then left out and the others still work.
    if (flagsTracker)
        connect(flagsTracker.get(), &AbstractDownloadsRunTimeInfosFlagsTracker::flagsChanged, this,
                &CppQmlExpiredDownloadsNotifier::onFlagsChanged);
    if (downloadsTracker)
        connect(downloadsTracker.get(), &AbstractDownloadsTracker::downloadsFailed, this,
                &CppQmlExpiredDownloadsNotifier::onDownloadsFailed);
    if (infosKeeper)
        connect(infosKeeper.get(), &AbstractDownloadsInfosKeeper::removed, this,
                &CppQmlExpiredDownloadsNotifier::onDownloadsRemoved);
}

qlonglong CppQmlExpiredDownloadsNotifier::nextNewExpiredDownloadId()
{
    if (m_new.isEmpty())
        return -1;
    auto it = m_new.begin();
    const qint64 id = *it;
    // The id goes from m_new to m_open; becameExpired checks both, so it is not queued again while
    // QML is showing it.
    m_new.erase(it);
    m_open.insert(id);
    m_notified.insert(id);
    // Queued, so that the signal does not re-enter the caller.
    if (m_new.isEmpty())
        QMetaObject::invokeMethod(this, &CppQmlExpiredDownloadsNotifier::hasNewExpiredDownloadsChanged,
                                  Qt::QueuedConnection);
    return id;
}

// The id stays in m_notified, so that a later failure the user did not start is still passed over
// in onDownloadsFailed.
void CppQmlExpiredDownloadsNotifier::onExpiredDownloadNotificationFinished(qlonglong id)
{
    m_open.remove(id);
}

void CppQmlExpiredDownloadsNotifier::onFlagsChanged(QList<qint64> ids, QList<quint64> prevFlags,
                                                    QList<quint64> currentFlags)
{
    // The lists are read in parallel by index, so the shortest sets the limit: with sizes 3, 3 and
    // 2 the third id is skipped.
    const qsizetype count = std::min({ids.size(), prevFlags.size(), currentFlags.size()});
    if (count != ids.size() || count != prevFlags.size() || count != currentFlags.size())
        OMX_LOG_DEFAULT << "[CppQmlExpiredDownloadsNotifier]: flag lists of unequal length (" << ids.size() << ", "
                        << prevFlags.size() << ", " << currentFlags.size() << "); reading the first " << count;
    for (qsizetype i = 0; i < count; ++i) {
        // XOR keeps the bits that differ. Were the flag 4, going from 1 to 5 gives 4 and the id
        // expired; 5 to 1 also gives 4 and the id is forgotten; 4 to 6 gives 2 and is skipped.
        if (!((prevFlags[i] ^ currentFlags[i]) & ExpiredFlag))
            continue;
        if (currentFlags[i] & ExpiredFlag)
            becameExpired(ids[i]);
        else
            forget(ids[i]);
    }
}

// A download that fails with the flag already set changes no flag, so onFlagsChanged does not see
// it and it is caught here.
void CppQmlExpiredDownloadsNotifier::onDownloadsFailed(QList<qint64> ids)
{
    if (!m_runTimeInfosKeeper)
        return;
    for (qint64 id : ids) {
        const quint64 flags = m_runTimeInfosKeeper->info(id).flags;
        if (!(flags & ExpiredFlag))
            continue;
        // Announced once until the user starts it again.
        if (!(flags & StartedByUserFlag) && m_notified.contains(id))
            continue;
        becameExpired(id);
    }
}

void CppQmlExpiredDownloadsNotifier::onDownloadsRemoved(QList<qint64> ids)
{
    for (qint64 id : ids)
        forget(id);
}

void CppQmlExpiredDownloadsNotifier::becameExpired(qint64 id)
{
    if (m_new.contains(id) || m_open.contains(id))
        return;
    const bool wasEmpty = m_new.isEmpty();
    m_new.insert(id);
    // Signals only the step from none waiting to some, so a second id arrives silently; the
    // receiver has to fetch until it gets -1.
    if (wasEmpty)
        emit hasNewExpiredDownloadsChanged();
}

void CppQmlExpiredDownloadsNotifier::forget(qint64 id)
{
    const bool wasEmpty = m_new.isEmpty();
    m_new.remove(id);
    // An id that was only waiting leaves without this signal; it is sent for one that QML has
    // fetched and not yet finished.
    if (m_open.remove(id))
        emit notExpiredAnymore(id);
    m_notified.remove(id);
    if (wasEmpty != m_new.isEmpty())
        emit hasNewExpiredDownloadsChanged();
}
