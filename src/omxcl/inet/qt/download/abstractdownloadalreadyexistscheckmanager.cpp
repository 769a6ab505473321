/*
 * Decides for each new download whether it may be added, and reports that through checkFinished.
 * Without a duplicate, or with one that is allowed, the answer comes inside check(); otherwise a
 * merge is started and onMergeFinished() gives the answer later. Two tables tie the halves
 * together: the pairs of pending merges, and the map from a new id to the existing id it merges
 * with.
 */
#include "inet/qt/download/abstractdownloadalreadyexistscheckmanager.h"

#include "inet/qt/download/abstractdownload.h"
#include "inet/qt/download/abstractdownloadalreadyexistschecker.h"
#include "inet/qt/download/abstractdownloadsmergemanager.h"
#include "inet/qt/download/abstractdownloadsmiscflagsmanager.h"
#include "qtapplogstream.h"

AbstractDownloadAlreadyExistsCheckManager::AbstractDownloadAlreadyExistsCheckManager(
    QSharedPointer<AbstractDownloadAlreadyExistsChecker> checker,
    QSharedPointer<AbstractDownloadsMergeManager> mergeManager,
    QSharedPointer<AbstractDownloadsMiscFlagsManager> miscFlagsManager, QObject* parent)
    : QObject(parent), m_checker(std::move(checker)), m_mergeManager(std::move(mergeManager)),
      m_miscFlagsManager(std::move(miscFlagsManager))
{
    if (m_mergeManager)
        connect(m_mergeManager.data(), &AbstractDownloadsMergeManager::mergeFinished, this,
                &AbstractDownloadAlreadyExistsCheckManager::onMergeFinished);
}

AbstractDownloadAlreadyExistsCheckManager::~AbstractDownloadAlreadyExistsCheckManager() = default;

void AbstractDownloadAlreadyExistsCheckManager::check(QSharedPointer<AbstractDownload> newDownload)
{
    if (!newDownload)
        return;
    const AbstractDownloadAlreadyExistsChecker::CheckResult result =
        m_checker ? m_checker->check(newDownload, m_ignoreDownloadsWithMissingFiles)
                  : AbstractDownloadAlreadyExistsChecker::CheckResult();
    if (!result.downloadsWithMissingFiles.isEmpty())
        emit ignoredDownloadsWithMissingFiles(newDownload, result.downloadsWithMissingFiles);
    // Without a merge manager nobody could settle the duplicate, so the download is let through.
    if (result.existingId == -1 || !m_mergeManager) {
        emit checkFinished(newDownload, false);
        return;
    }
    const qint64 newId = newDownload->id();
    // The existing download is already an allowed duplicate: the new one passes without a merge
    // and gets the same flag, so a later copy of it passes as well.
    if (m_miscFlagsManager
        && m_miscFlagsManager->hasFlags(result.existingId, AbstractDownloadsMiscFlagsManager::AllowedDuplicate)) {
        m_miscFlagsManager->setFlags(newId, AbstractDownloadsMiscFlagsManager::AllowedDuplicate, true);
        emit checkFinished(newDownload, false);
        return;
    }
    // A duplicate of a new download that waits for its own merge joins that merge.
    const qint64 existingId = m_newIdsToExisting.value(result.existingId, result.existingId);
    // Both tables are filled before the merge starts, so a merge that ends inside startMerge()
    // finds its pair. If 11 is merging with 10 and 12 turns out to repeat 11, the map turns 11
    // into 10 and the pair is (10, 12).
    m_pendingMerges.insert({existingId, newId});
    m_newIdsToExisting.insert(newId, existingId);
    m_mergeManager->startMerge(existingId, result.compareResult, newDownload);
}

void AbstractDownloadAlreadyExistsCheckManager::onMergeFinished(qint64 existingDownloadId,
                                                                QSharedPointer<AbstractDownload> newDownload,
                                                                bool isMerged, bool isMergeFailed, bool justAdd,
                                                                bool isAborted)
{
    if (!newDownload)
        return;
    const QPair<qint64, qint64> pair(existingDownloadId, newDownload->id());
    if (!m_pendingMerges.remove(pair))
        return; // not a merge this manager asked for
    if (!m_newIdsToExisting.remove(pair.second))
        OMX_LOG_DEFAULT << "ASSERTION FAILED: m_newIdsToExisting.remove(pair.second), " << OMX_SOURCE;
    if (justAdd && m_miscFlagsManager) {
        // The existing download is marked even when the new one was aborted; the new one is marked
        // only if it will be added.
        m_miscFlagsManager->setFlags(existingDownloadId, AbstractDownloadsMiscFlagsManager::AllowedDuplicate, true);
        if (!isAborted)
            m_miscFlagsManager->setFlags(pair.second, AbstractDownloadsMiscFlagsManager::AllowedDuplicate, true);
    }
    // A merge that failed merged nothing: the new download is added, not lost.
    emit checkFinished(newDownload, (isMerged && !isMergeFailed) || isAborted);
}
