/*
 * Carries out operations on whole downloads by collecting the ids concerned from the infos keeper
 * and sending them on. Start, restart, finalize and stop go to the auto-start manager when there
 * is one, and otherwise become one command per id to the downloads manager. Removal goes to the
 * downloads manager directly, after file removal has been scheduled and unneeded site logins have
 * been worked out. Changes to saved logins run in the passwords keeper's own thread.
 */
#include "inet/qt/download/abstractdownloadstopmostlogics.h"

#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/manager/abstractdownloadsmanager.h"
#include "inet/qt/download/manager/abstractdownloadsremovehelper.h"
#include "inet/qt/download/services/abstractdownloadsautostartmanager.h"
#include "qt/network/qtnetworkauthmanager.h"
#include "qtapplogstream.h"

#include <algorithm>

namespace {

constexpr quint64 kTopmostFinishedFlag = 0x2;
constexpr quint64 kTopmostEndlessStreamFlag = 0x1000000;

} // namespace

AbstractDownloadsTopmostLogics::AbstractDownloadsTopmostLogics(
    QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper, QSharedPointer<AbstractDownloadsManager> downloadsManager,
    QSharedPointer<AbstractDownloadsAutoStartManager> autoStartManager,
    QSharedPointer<AbstractDownloadsRemoveHelper> removeHelper, QObject* parent)
    : QObject(parent),
      m_infosKeeper(std::move(infosKeeper)),
      m_downloadsManager(std::move(downloadsManager)),
      m_autoStartManager(std::move(autoStartManager)),
      m_removeHelper(std::move(removeHelper))
{
}

AbstractDownloadsTopmostLogics::~AbstractDownloadsTopmostLogics() = default;

void AbstractDownloadsTopmostLogics::appendUnfinishedDescendants(qint64 id, QList<qint64>& ids) const
{
    const QList<qint64> children = m_infosKeeper->childrenIds(id, false, false);
    for (qint64 child : children) {
        bool unfinished = false;
        {
            // The read lock lives only in this block, so it is released before the recursion locks
            // other records. A child whose record is gone is skipped.
            const AbstractDownloadsInfosKeeper::InfoRef ref = m_infosKeeper->infoRef(child, true);
            if (ref.isNull())
                continue;
            const auto lock = ref.readLocker();
            unfinished = !(ref.info()->flags & kTopmostFinishedFlag);
        }
        // A child list pointing back up (a damaged record) must not loop.
        if (unfinished && !ids.contains(child)) {
            // Appended before descending, so a cycle leading back to this child finds it in the
            // list. For download 1 with children 2 and 3, and 4 below 2, the list becomes 1, 2, 4,
            // 3.
            ids.append(child);
            appendUnfinishedDescendants(child, ids);
        }
    }
}

void AbstractDownloadsTopmostLogics::startDownload(qint64 id, bool byUser, bool includingChildren,
                                                   bool forceStartImmediately, bool forceAllowPostFinishedTasks)
{
    // The requested download goes first and is not tested for the finished flag, unlike its
    // descendants.
    QList<qint64> ids{id};
    if (includingChildren)
        appendUnfinishedDescendants(id, ids);
    if (m_autoStartManager) {
        m_autoStartManager->startDownloads(ids, byUser, forceStartImmediately, forceAllowPostFinishedTasks);
        return;
    }
    // On this path byUser and both force flags have no effect: each id just gets a start command.
    for (qint64 each : std::as_const(ids))
        m_downloadsManager->doDownloadCommand(each, AdcStart);
}

void AbstractDownloadsTopmostLogics::restartDownload(qint64 id, bool byUser, bool includingChildren)
{
    // The download itself is restarted before its children. The finished flag is not tested here,
    // unlike when starting.
    if (m_autoStartManager)
        m_autoStartManager->forceRestartDownload(id, byUser);
    else
        m_downloadsManager->doDownloadCommand(id, AdcRestart);
    if (!includingChildren)
        return;
    // Only the direct children recurse, so each descendant is restarted once.
    const QList<qint64> children = m_infosKeeper->childrenIds(id, false, byUser);
    for (qint64 child : children)
        restartDownload(child, byUser, true);
}

void AbstractDownloadsTopmostLogics::finalizeDownload(qint64 id, bool byUser)
{
    QList<qint64> ids = m_infosKeeper->childrenIds(id, true, byUser);
    ids.append(id);
    // The filter applies to the requested download too: if only its child has the endless stream
    // flag, only the child is finalized, and the list may end up empty.
    ids = m_infosKeeper->filterIds(ids, [](const AbstractDownloadPersistentInfo* info) {
        return (info->flags & kTopmostEndlessStreamFlag) != 0;
    });
    if (m_autoStartManager) {
        m_autoStartManager->forceFinalizeDownloads(ids, byUser);
        return;
    }
    for (qint64 each : std::as_const(ids))
        m_downloadsManager->doDownloadCommand(each, AdcFinalize);
}

void AbstractDownloadsTopmostLogics::stopDownload(qint64 id, bool byUser, bool forceDisablePostFinishedTasks)
{
    // Children come first in the list and the download itself last; the loop below stops them in
    // that order.
    QList<qint64> ids = m_infosKeeper->childrenIds(id, true, false);
    ids.append(id);
    if (m_autoStartManager) {
        m_autoStartManager->forceStopDownloads(ids, byUser, forceDisablePostFinishedTasks, byUser);
        return;
    }
    // Without the auto-start manager, forceDisablePostFinishedTasks is not passed on.
    for (qint64 each : std::as_const(ids))
        m_downloadsManager->doDownloadCommand(each, AdcStop, false, byUser);
}

void AbstractDownloadsTopmostLogics::checkIfRemoteResourceChanged(qint64 id)
{
    // Covers this one download, not its children, and bypasses the auto-start manager even when
    // there is one.
    m_downloadsManager->doDownloadCommand(id, AdcCheckRemoteResourceChanged);
}

void AbstractDownloadsTopmostLogics::removeDownloads(QList<qint64> ids, bool removeFiles, bool moveFilesToTrash,
                                                     QString reason)
{
    QList<qint64> all = ids;
    for (qint64 id : std::as_const(ids))
        all.append(m_infosKeeper->childrenIds(id, true, false));
    // A larger size means children were added, and an id may now be there twice. With 5 and 7
    // selected and 7 a child of 5, the list is 5, 7, 7; sorting puts equal ids side by side, as
    // unique() needs, and leaves 5, 7. Without children the caller's list keeps its order.
    if (all.size() != ids.size()) {
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
    }
    if (removeFiles && m_removeHelper)
        m_removeHelper->scheduleFilesRemove(all, moveFilesToTrash, true);
    // Has to run before the downloads are removed, because it reads the URLs from their records.
    if (removeFiles)
        removeLoginsOnlyUsedBy(all);
    m_downloadsManager->removeDownloads(all, reason);
}

QList<QtNetworkAuthScope> AbstractDownloadsTopmostLogics::savedLogins() const
{
    return m_passwordsKeeper ? m_passwordsKeeper->allAuths().keys() : QList<QtNetworkAuthScope>();
}

void AbstractDownloadsTopmostLogics::removeSavedLogin(QtNetworkAuthScope scope)
{
    if (!m_passwordsKeeper)
        return;
    // The lambda holds its own reference, so the keeper stays alive until the call has run, even
    // if it is queued to another thread and this object is gone by then.
    const auto keeper = m_passwordsKeeper;
    QMetaObject::invokeMethod(keeper.data(), [keeper, scope] { keeper->remove(scope); });
}

void AbstractDownloadsTopmostLogics::removeLoginsOnlyUsedBy(const QList<qint64>& ids)
{
    if (!m_passwordsKeeper)
        return;
    const QSet<qint64> removed(ids.cbegin(), ids.cend());
    QSet<QUrl> removedRoots, keptRoots;
    // Goes through every record, not just the removed ones, since a login may go only if no
    // remaining download uses its site, be it as main or alternative source.
    for (qint64 id : m_infosKeeper->ids()) {
        const AbstractDownloadsInfosKeeper::Info info = m_infosKeeper->info(id);
        QSet<QUrl>& roots = removed.contains(id) ? removedRoots : keptRoots;
        for (const QUrl& url : {info.source.url, info.alternativeSource->url}) {
            const QUrl root = QtNetworkAuthManager::rootUrlOf(url);
            if (!root.isEmpty())
                roots.insert(root);
        }
    }
    // If the removed downloads use sites A and B and a remaining one uses B, only A is left here
    // and the login for B stays.
    removedRoots.subtract(keptRoots);
    if (removedRoots.isEmpty())
        return;
    // Proxy logins serve every download and stay.
    const auto keeper = m_passwordsKeeper;
    QMetaObject::invokeMethod(keeper.data(), [keeper, removedRoots] {
        int count = 0;
        // The loop runs over the separate list that keys() returns, so removing logins on the way
        // does not disturb it.
        for (const QtNetworkAuthScope& scope : keeper->allAuths().keys()) {
            if (!scope.proxy && removedRoots.contains(scope.rootUrl)) {
                keeper->remove(scope);
                ++count;
            }
        }
        if (count > 0)
            OMX_LOG_DEFAULT << "[AbstractDownloadsTopmostLogics]: removed " << count
                            << " saved login(s) that only removed downloads used";
    });
}
