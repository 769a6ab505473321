/*
 * Turns the move manager's signals into the lock operation state kept for each download in the
 * run-time keeper. A registration writes a whole new state worked out from the move task, while
 * the later signals read the stored state, change the fields they concern and write it back. The
 * registration therefore sets the base that the running, progress and error updates build on.
 */
#include "abstractdownloadsmovefilesruntimeinfosupdater.h"

#include "abstractdownloadsmovefilesmanager.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"

#include <QDateTime>
#include <utility>

AbstractDownloadsMoveFilesRunTimeInfosUpdater::AbstractDownloadsMoveFilesRunTimeInfosUpdater(
    QSharedPointer<AbstractDownloadsMoveFilesManager> moveFilesManager,
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos, QObject* parent)
    : QObject(parent), m_moveFilesManager(std::move(moveFilesManager)), m_runTimeInfos(std::move(runTimeInfos))
{
    using Manager = AbstractDownloadsMoveFilesManager;
    using Self = AbstractDownloadsMoveFilesRunTimeInfosUpdater;
    connect(m_moveFilesManager.data(), &Manager::registered, this, &Self::onRegistered);
    connect(m_moveFilesManager.data(), &Manager::moving, this, &Self::onMoving);
    connect(m_moveFilesManager.data(), &Manager::progressChanged, this, &Self::onProgressChanged);
    connect(m_moveFilesManager.data(), &Manager::taskChanged, this, &Self::onTaskChanged);
    // Moves registered before this object existed send no further signal, so they are replayed by
    // hand. Connecting first means that a registration arriving around this point is at worst
    // written twice, not lost.
    const QList<qint64> ids = m_moveFilesManager->registeredDownloadsIds();
    for (qint64 id : ids)
        onRegistered(id, true);
}

AbstractDownloadLockOperationInfo AbstractDownloadsMoveFilesRunTimeInfosUpdater::stored(qint64 downloadId) const
{
    return m_runTimeInfos->info(downloadId).lockOperation;
}

void AbstractDownloadsMoveFilesRunTimeInfosUpdater::write(qint64 downloadId,
                                                          const AbstractDownloadLockOperationInfo& state)
{
    m_runTimeInfos->setTaskState(downloadId, state, AbstractDownloadsMoveFilesManager::moveFilesLockReason());
}

// Builds the state from scratch, so nothing from an earlier move of the same download carries
// over. An unregistration writes nothing.
void AbstractDownloadsMoveFilesRunTimeInfosUpdater::onRegistered(qint64 id, bool isRegistered)
{
    if (!isRegistered)
        return;
    AbstractDownloadLockOperationInfo state;
    state.totalProgress = 0;
    if (m_moveFilesManager->hasMoveTask(id)) {
        const QtMoveFilesTask task = m_moveFilesManager->taskState(id);
        if (task.filesSizes.size() == task.files.size()) {
            qint64 total = 0;
            // Finished files count in full and the current one by its copied bytes. With sizes
            // 100, 200 and 300, file index 1 and 50 bytes copied, current is 50 + 100 = 150 and
            // total is 600.
            qint64 current = task.currentFileBytesCopied;
            for (qsizetype i = 0; i < task.filesSizes.size(); ++i) {
                total += task.filesSizes.at(i);
                if (i < task.currentFileIndex)
                    current += task.filesSizes.at(i);
            }
            state.currentProgress = current;
            state.totalProgress = total;
        } else {
            // The sizes are not known yet.
            state.currentProgress = 0;
            // A total of -1 marks the progress as unknown until a progress signal brings real
            // numbers.
            state.totalProgress = -1;
        }
        state.error = task.error;
        state.errorTime = task.errorTime;
    } else {
        // A registered download without a task of its own is shown as complete, 100 of 100,
        // stamped with the present time.
        state.currentProgress = 100;
        state.totalProgress = 100;
        state.errorTime = QDateTime::currentDateTime();
    }
    write(id, state);
}

void AbstractDownloadsMoveFilesRunTimeInfosUpdater::onMoving(qint64 downloadId, bool isMoving)
{
    AbstractDownloadLockOperationInfo state = stored(downloadId);
    // An unchanged value is not written again, which spares the keeper a needless update.
    if (state.running == isMoving)
        return;
    state.running = isMoving;
    write(downloadId, state);
}

void AbstractDownloadsMoveFilesRunTimeInfosUpdater::onProgressChanged(qint64 downloadId, qint64 current,
                                                                      qint64 total)
{
    AbstractDownloadLockOperationInfo state = stored(downloadId);
    if (state.currentProgress == current && state.totalProgress == total)
        return;
    state.currentProgress = current;
    state.totalProgress = total;
    write(downloadId, state);
}

void AbstractDownloadsMoveFilesRunTimeInfosUpdater::onTaskChanged(qint64 downloadId)
{
    const QtMoveFilesTask task = m_moveFilesManager->taskState(downloadId);
    // Only the error and its time are replaced; progress and the running flag keep their stored
    // values.
    AbstractDownloadLockOperationInfo state = stored(downloadId);
    state.error = task.error;
    state.errorTime = task.errorTime;
    write(downloadId, state);
}
