/*
 * Moves a download's files to a new folder, checking for room first when the folder lies on
 * another storage. moveFiles either hands the move to the engine at once or parks it in
 * m_pendingMoves and asks for the free space; onBytesAvailableResult then starts it or marks it
 * failed. A failed entry stays parked for retryFailedMove or abortMove, and the failed list joins
 * such entries with the engine's own. m_mutex guards m_pendingMoves and is released before signals
 * go out.
 */
#include "local/files/localuimovedownloadsfilesmanager.h"

#include "fs/qt/utils.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "inet/qt/download/services/abstractdownloadsmovefilesmanager.h"
#include "inet/qt/download/services/abstractdownloadsstoragesavailablespacemanager.h"
#include "qtapplogstream.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutexLocker>
#include <QSet>
#include <QStorageInfo>
#include <QThread>
#include <algorithm>

namespace {

// A folder not made yet lies on the storage of its nearest existing folder.
QStorageInfo storageOf(const QString& path)
{
    return QStorageInfo(nearestExistingPath(path));
}

} // namespace

LocalUiMoveDownloadsFilesManager::LocalUiMoveDownloadsFilesManager(
    QSharedPointer<AbstractDownloadsMoveFilesManager> moveFilesManager,
    QSharedPointer<AbstractDownloadsStoragesAvailableSpaceManager> spaceManager,
    QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper, QObject* parent)
    : AbstractUiMoveDownloadsFilesManager(parent),
      m_moveFilesManager(std::move(moveFilesManager)),
      m_spaceManager(std::move(spaceManager)),
      m_infosKeeper(std::move(infosKeeper))
{
    connect(m_moveFilesManager.data(), &AbstractDownloadsMoveFilesManager::moving, this,
            &LocalUiMoveDownloadsFilesManager::onMoving);
    connect(m_moveFilesManager.data(), &AbstractDownloadsMoveFilesManager::registered, this,
            &LocalUiMoveDownloadsFilesManager::onRegistered);
    // The engine's failures are part of the joined list, so its change signal is passed on as this
    // object's own.
    connect(m_moveFilesManager.data(), &AbstractDownloadsMoveFilesManager::pendingDownloadsWithFailedMoveChanged, this,
            &AbstractUiMoveDownloadsFilesManager::pendingDownloadsIdsWithFailedMoveChanged);
    connect(m_spaceManager.data(), &AbstractDownloadsStoragesAvailableSpaceManager::bytesAvailableResult, this,
            &LocalUiMoveDownloadsFilesManager::onBytesAvailableResult);
}

LocalUiMoveDownloadsFilesManager::~LocalUiMoveDownloadsFilesManager() = default;

bool LocalUiMoveDownloadsFilesManager::postedToOwnThread(std::function<void()> call)
{
    if (QThread::currentThread() == thread())
        return false;
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
    return true;
}

QList<double> LocalUiMoveDownloadsFilesManager::pendingDownloadsIdsWithFailedMove() const
{
    QSet<qint64> ids = m_moveFilesManager->pendingDownloadsIdsWithFailedMove();
    {
        QMutexLocker locker(&m_mutex);
        for (auto it = m_pendingMoves.cbegin(); it != m_pendingMoves.cend(); ++it) {
            if (it->error.isError())
                ids.insert(it.key());
        }
    }
    // A set has no fixed order; sorting lets two lists of the same ids compare equal, which the
    // change checks rely on.
    QList<qint64> sorted(ids.cbegin(), ids.cend());
    std::sort(sorted.begin(), sorted.end());
    return QList<double>(sorted.cbegin(), sorted.cend());
}

void LocalUiMoveDownloadsFilesManager::changingFailedList(const std::function<void()>& change)
{
    // Reading the list takes m_mutex, so call this without holding it. With 4 and 9 failed, taking
    // 4 leaves 9 and raises the signal; taking a move that is only waiting raises none.
    const QList<double> before = pendingDownloadsIdsWithFailedMove();
    change();
    if (pendingDownloadsIdsWithFailedMove() != before)
        emit pendingDownloadsIdsWithFailedMoveChanged();
}

bool LocalUiMoveDownloadsFilesManager::takePendingMove(qint64 downloadId, PendingMove* taken)
{
    QMutexLocker locker(&m_mutex);
    const auto it = m_pendingMoves.find(downloadId);
    if (it == m_pendingMoves.end())
        return false;
    if (taken)
        *taken = *it;
    m_pendingMoves.erase(it);
    return true;
}

void LocalUiMoveDownloadsFilesManager::moveFiles(qlonglong downloadId, QString newDstPath)
{
    if (postedToOwnThread([=, this] { moveFiles(downloadId, newDstPath); }))
        return;
    const QString path = QDir::fromNativeSeparators(newDstPath);
    if (!isLocalAbsoluteFilePathValid(path)) {
        OMX_LOG_DEFAULT << "[LocalUiMoveDownloadsFilesManager]: refused to move " << downloadId
                        << " into a folder that is no valid absolute path";
        emitMoveFinished(downloadId, genericError(7, OMX_SOURCE));
        return;
    }
    QString current;
    {
        auto lock = m_infosKeeper->readLock();
        const auto ref = m_infosKeeper->infoRefNoLock(downloadId);
        if (ref.isNull())
            return;
        current = ref.info()->destination.path;
    }
    // The storages are looked up on disk, with the keeper's lock released.
    bool otherStorage = false;
    if (!current.isEmpty()) {
        const QStorageInfo target = storageOf(path);
        const QStorageInfo source = storageOf(current);
        // Stays false unless both storages are known and differ; the engine then gets the move
        // without a space check.
        otherStorage = target.isValid() && source.isValid() && !(target == source);
    }
    if (otherStorage) {
        changingFailedList([&] {
            QMutexLocker locker(&m_mutex);
            // Stored before the question is asked, so that the answer finds it by its path. An
            // older entry of the download is replaced together with its error, and a late answer
            // for another path no longer matches.
            m_pendingMoves.insert(downloadId, {path, {}});
        });
        m_spaceManager->asyncBytesAvailable(path);
        return;
    }
    // The engine's move replaces any older one here: abort and retry then act on it.
    changingFailedList([&] { takePendingMove(downloadId, nullptr); });
    moveInEngine(downloadId, path);
}

void LocalUiMoveDownloadsFilesManager::moveInEngine(qint64 downloadId, const QString& path)
{
    // Marked before the call, so that a signal sent from within it already finds the mark. It
    // tells onRegistered that no file task has shown up so far.
    m_movesWithoutTaskYet.insert(downloadId);
    m_moveFilesManager->moveFiles(downloadId, path, true);
}

void LocalUiMoveDownloadsFilesManager::abortMove(qlonglong downloadId)
{
    if (postedToOwnThread([=, this] { abortMove(downloadId); }))
        return;
    bool removed = false;
    changingFailedList([&] { removed = takePendingMove(downloadId, nullptr); });
    // An entry found here was not yet handed to the engine, so dropping it is enough; its space
    // answer then finds nothing.
    if (!removed)
        m_moveFilesManager->abortMoveFiles(downloadId);
}

void LocalUiMoveDownloadsFilesManager::retryFailedMove(qlonglong downloadId)
{
    if (postedToOwnThread([=, this] { retryFailedMove(downloadId); }))
        return;
    PendingMove taken;
    changingFailedList([&] { takePendingMove(downloadId, &taken); });
    // An empty path means that no entry was parked here, and the engine retries its own move. A
    // parked one goes through moveFiles again, so storages and room are checked afresh.
    if (!taken.path.isEmpty())
        moveFiles(downloadId, taken.path);
    else
        m_moveFilesManager->retryFailedMove(downloadId);
}

qint64 LocalUiMoveDownloadsFilesManager::roomNeeded(qint64 downloadId) const
{
    auto lock = m_infosKeeper->readLock();
    QList<qint64> ids = m_infosKeeper->childrenIdsNoLock(downloadId, true, false, lock);
    ids.prepend(downloadId);
    qint64 need = 0;
    for (qint64 id : std::as_const(ids)) {
        const auto ref = m_infosKeeper->infoRefNoLock(id);
        if (ref.isNull())
            continue;
        const qint64 size = ref.info()->totalSize(false, true, true);
        // Sizes of zero or below add nothing: 100, 50 and -1 need 150.
        if (size > 0)
            need += size;
    }
    return need;
}

void LocalUiMoveDownloadsFilesManager::onBytesAvailableResult(QString path, qint64 available)
{
    QList<qint64> waiting;
    {
        QMutexLocker locker(&m_mutex);
        for (auto it = m_pendingMoves.cbegin(); it != m_pendingMoves.cend(); ++it) {
            if (it->path == path && !it->error.isError())
                waiting.append(it.key());
        }
    }
    if (waiting.isEmpty())
        return;
    QList<qint64> starts;
    QList<std::pair<qint64, AbstractError>> failures;
    const QList<double> failedBefore = pendingDownloadsIdsWithFailedMove();
    {
        // Moves to the same folder share one budget: with 100 free and needs of 60, 50 and 30, the
        // first starts and leaves 40, the second fails, and the third starts and leaves 10.
        qint64 remaining = available;
        for (qint64 id : std::as_const(waiting)) {
            // The keeper's lock comes after ours, never the other way round.
            QMutexLocker locker(&m_mutex);
            // The lock was open after the ids were gathered, so each entry is looked up and
            // checked again.
            const auto it = m_pendingMoves.find(id);
            if (it == m_pendingMoves.end() || it->path != path || it->error.isError())
                continue;
            const qint64 need = roomNeeded(id);
            if (need > remaining) {
                // The entry stays with its error, which puts it on the failed list and keeps the
                // path for a retry.
                it->error = AbstractError(8, "QtFileError", OMX_SOURCE,
                                          QCoreApplication::translate("QObject", "There is not enough disk space.")
                                              .toStdString());
                failures.append({id, it->error});
            } else {
                remaining -= need;
                m_pendingMoves.erase(it);
                starts.append(id);
            }
        }
    }
    // Engine calls and signals wait until m_mutex is released, since a slot may call back into
    // abortMove or retryFailedMove, which take it.
    for (qint64 id : std::as_const(starts))
        moveInEngine(id, path);
    for (const auto& [id, error] : std::as_const(failures))
        emitMoveFinished(id, error);
    if (pendingDownloadsIdsWithFailedMove() != failedBefore)
        emit pendingDownloadsIdsWithFailedMoveChanged();
}

void LocalUiMoveDownloadsFilesManager::onMoving(qlonglong downloadId, bool isMoving)
{
    // A file task has shown up and reports the end itself; without the mark, onRegistered does not
    // report it a second time.
    m_movesWithoutTaskYet.remove(downloadId);
    if (isMoving)
        return;
    // The signal only says that moving stopped; the outcome is read from the task's state.
    emitMoveFinished(downloadId, m_moveFilesManager->taskState(downloadId).error);
}

void LocalUiMoveDownloadsFilesManager::onRegistered(qlonglong downloadId, bool isRegistered)
{
    // Only the record changed: the move succeeded without a file task.
    if (!isRegistered && m_movesWithoutTaskYet.remove(downloadId))
        emitMoveFinished(downloadId, {});
}
