/*
 * Copies the signals of the hash calculation into the run-time info of the download concerned.
 * Each slot reads the current lock operation state, changes the fields its signal is about and
 * writes the whole state back under the hash task's name. The file index is ignored, as a download
 * has one such state and one hash request at a time.
 */
#include "abstractdownloadfilecryptographichashruntimeinfosupdater.h"

#include "abstractdownloadfilecryptographichash.h"
#include "inet/qt/download/manager/abstractdownloadsruntimeinfoskeeper.h"

#include <QDateTime>
#include <utility>

AbstractDownloadFileCryptographicHashRunTimeInfosUpdater::AbstractDownloadFileCryptographicHashRunTimeInfosUpdater(
    QSharedPointer<AbstractDownloadFileCryptographicHash> hash,
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos, QObject* parent)
    : QObject(parent), m_hash(std::move(hash)), m_runTimeInfos(std::move(runTimeInfos))
{
    using Hash = AbstractDownloadFileCryptographicHash;
    using Self = AbstractDownloadFileCryptographicHashRunTimeInfosUpdater;
    // The shared pointer held by this object keeps the sender alive as long as the connections are
    // of use.
    connect(m_hash.data(), &Hash::calculating, this, &Self::onCalculating);
    connect(m_hash.data(), &Hash::progressChanged, this, &Self::onProgressChanged);
    connect(m_hash.data(), &Hash::finished, this, &Self::onFinished);
}

void AbstractDownloadFileCryptographicHashRunTimeInfosUpdater::onCalculating(qint64 downloadId, int fileIndex)
{
    Q_UNUSED(fileIndex)
    AbstractDownloadLockOperationInfo state = m_runTimeInfos->info(downloadId).lockOperation;
    state.running = true;
    // Clears the error that an earlier operation may have left in the state.
    state.error = AbstractError();
    // The time is set at the start and at the end, while progress leaves it alone.
    state.errorTime = QDateTime::currentDateTime();
    m_runTimeInfos->setTaskState(downloadId, state, AbstractDownloadFileCryptographicHash::taskName());
}

void AbstractDownloadFileCryptographicHashRunTimeInfosUpdater::onProgressChanged(qint64 downloadId, int fileIndex,
                                                                                  qint64 current, qint64 total)
{
    Q_UNUSED(fileIndex)
    AbstractDownloadLockOperationInfo state = m_runTimeInfos->info(downloadId).lockOperation;
    // A repeated report, such as 4096 of 8192 twice in a row, is written once.
    if (state.currentProgress == current && state.totalProgress == total)
        return;
    state.currentProgress = current;
    state.totalProgress = total;
    m_runTimeInfos->setTaskState(downloadId, state, AbstractDownloadFileCryptographicHash::taskName());
}

void AbstractDownloadFileCryptographicHashRunTimeInfosUpdater::onFinished(qint64 downloadId, int fileIndex,
                                                                           QByteArray hash, AbstractError error)
{
    Q_UNUSED(fileIndex)
    Q_UNUSED(hash)
    AbstractDownloadLockOperationInfo state = m_runTimeInfos->info(downloadId).lockOperation;
    // On success this is an error object without an error.
    state.error = error;
    state.errorTime = QDateTime::currentDateTime();
    m_runTimeInfos->setTaskState(downloadId, state, AbstractDownloadFileCryptographicHash::taskName());
}
