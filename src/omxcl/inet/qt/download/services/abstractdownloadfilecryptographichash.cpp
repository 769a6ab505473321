/*
 * Calculates the digest of one complete file while its download is fully locked. A request goes
 * from calculate through the lock answer to startHashing, where a hasher in the file's thread does
 * the reading, and comes back through onHashFinished. Every accepted request ends in endRequest,
 * which is entered again after each step until neither a hasher nor a lock is left, and only then
 * reports. The maps keyed by download or by file record which step a request is in, and they are
 * changed only in the object's own thread.
 */
#include "abstractdownloadfilecryptographichash.h"

#include "abstractdownloadsfulllockerhelper.h"
#include "app/qt/qtqobjectstracker.h"
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "qt/file/qtfilecryptographichash.h"
#include "qt/file/qtfileopsthreadsmanager.h"
#include "qtapplogstream.h"

#include <QThread>
#include <utility>

// The bracket opened here is closed by each message, which is why they all begin with "]: ".
#define OMX_HASH_LOG(id) OMX_LOG_DEFAULT << "[AbstractDownloadFileCryptographicHash #" << (id)

AbstractDownloadFileCryptographicHash::AbstractDownloadFileCryptographicHash(
    QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper, QSharedPointer<AbstractDownloadsFullLocker> fullLocker,
    QSharedPointer<QtFileOpsThreadsManager> fileThreads, QObject* parent)
    : QObject(parent),
      m_locker(AbstractDownloadsFullLockerHelper::createTracked(std::move(fullLocker))),
      m_infosKeeper(std::move(infosKeeper)),
      m_fileThreads(std::move(fileThreads))
{
    registerAbstractErrorMetaType();
    // Queued calls look the type up by name, so this text must match the type written in the Q_ARG
    // of calculate.
    qRegisterMetaType<QCryptographicHash::Algorithm>("QCryptographicHash::Algorithm");
    connect(m_locker, &AbstractDownloadsFullLockerHelper::lockFinished, this,
            &AbstractDownloadFileCryptographicHash::onDownloadLockFinished);
    // Queued: the release result always comes on a later pass of the event loop.
    connect(m_locker, &AbstractDownloadsFullLockerHelper::unlockFinished, this,
            &AbstractDownloadFileCryptographicHash::onDownloadUnlockFinished, Qt::QueuedConnection);
}

AbstractDownloadFileCryptographicHash::~AbstractDownloadFileCryptographicHash()
{
    for (auto it = m_heldLocks.cbegin(); it != m_heldLocks.cend(); ++it)
        m_locker->unlock(it.key(), it.value());
    for (const auto& hasher : std::as_const(m_hashers))
        hasher->abort();
    // The helper is let go last, after the unlock calls above have been handed to it.
    AbstractDownloadsFullLockerHelper::release(m_locker, this);
}

const QString& AbstractDownloadFileCryptographicHash::taskName()
{
    static const QString name = QStringLiteral("calculateHash");
    return name;
}

// The file index does not matter here, since the lock covers the whole download.
bool AbstractDownloadFileCryptographicHash::hasRequestForDownload(qint64 downloadId) const
{
    for (auto it = m_requests.cbegin(); it != m_requests.cend(); ++it) {
        if (it.key().first == downloadId)
            return true;
    }
    return m_waitingForUnlock.contains(downloadId);
}

void AbstractDownloadFileCryptographicHash::calculate(qint64 downloadId, int fileIndex,
                                                      QCryptographicHash::Algorithm alg)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "calculate", Qt::QueuedConnection, Q_ARG(qint64, downloadId),
                                  Q_ARG(int, fileIndex), Q_ARG(QCryptographicHash::Algorithm, alg));
        return;
    }
    OMX_HASH_LOG(downloadId) << "]: calculate...";
    OMX_HASH_LOG(downloadId) << "]: algorithm: " << int(alg);
    const Key key(downloadId, fileIndex);
    // With file 0 of download 7 in work, a second call for that file does nothing and gets no
    // signal of its own, a call for file 1 of download 7 fails at once, and a call for download 8
    // goes ahead.
    if (m_requests.contains(key)) {
        OMX_HASH_LOG(downloadId) << "]: aborted: already calculating.";
        return;
    }
    // One lock per download: another file of it waits for none, it is refused.
    if (hasRequestForDownload(downloadId)) {
        OMX_HASH_LOG(downloadId) << "]: refused: another file of the download is being hashed.";
        emit finished(downloadId, fileIndex, QByteArray(), genericError(1, OMX_SOURCE));
        return;
    }
    Request request;
    request.algorithm = alg;
    // Both entries must exist before the lock is asked for, because onDownloadLockFinished drops a
    // lock that it finds no request for.
    m_requests.insert(key, request);
    m_waitingForLock.insert(downloadId, key);
    // A lock asked for by an aborted request is still on its way: this request takes its answer.
    if (m_lockRequested.contains(downloadId))
        return;
    m_lockRequested.insert(downloadId);
    // The reason given here is the name under which the run-time info updater reports its state,
    // so both take it from taskName.
    m_locker->lock(downloadId, taskName(), false);
}

void AbstractDownloadFileCryptographicHash::onDownloadLockFinished(qint64 id, qint64 lockId)
{
    // Cleared for a refusal too, so that the next calculate asks for a lock again.
    m_lockRequested.remove(id);
    const auto waiting = m_waitingForLock.constFind(id);
    if (waiting == m_waitingForLock.cend() || !m_requests.contains(waiting.value())) {
        // Its request was aborted meanwhile: the lock must not stay behind.
        if (lockId != -1) {
            OMX_HASH_LOG(id) << "]: releasing a lock granted after its request ended.";
            m_locker->unlock(id, lockId);
        }
        m_waitingForLock.remove(id);
        return;
    }
    const Key key = waiting.value();
    m_waitingForLock.erase(waiting);
    Request& request = m_requests[key];
    if (lockId != -1) {
        // The two maps mirror each other, download to lock and lock to download; endRequest takes
        // an entry out of both.
        m_heldLocks.insert(id, lockId);
        m_l2d.insert(lockId, id);
        QString path;
        {
            // The path is copied inside this block so that the read lock is gone before
            // startHashing emits a signal. An unknown download, an index out of range or an
            // incomplete file leaves the path empty.
            const auto lock = m_infosKeeper->readLock();
            const auto ref = m_infosKeeper->infoRefNoLock(id);
            const AbstractDownloadPersistentInfo* info = ref.info();
            if (info && key.second >= 0 && key.second < info->files.size() &&
                info->files.at(key.second).isComplete())
                path = info->filePath(key.second, false);
        }
        if (!path.isEmpty()) {
            request.filePath = path;
            startHashing(key);
            return;
        }
    }
    // A refused lock and an unusable file end alike. If the lock was granted, endRequest gives it
    // back before the error is reported.
    request.error = genericError(1, OMX_SOURCE);
    endRequest(key);
}

void AbstractDownloadFileCryptographicHash::startHashing(const Key& key)
{
    const auto it = m_requests.constFind(key);
    if (it == m_requests.cend() || m_hashers.contains(key))
        return;
    // The hasher has no parent, since an object with one cannot be moved to another thread, and it
    // is deleted through deleteLater because it lives in that thread.
    QSharedPointer<QtFileCryptographicHash> hasher(trackQObject(new QtFileCryptographicHash()),
                                                   &QObject::deleteLater);
    hasher->moveToThread(m_fileThreads->thread(it->filePath));
    connect(hasher.data(), &QtFileCryptographicHash::progressChanged, this,
            &AbstractDownloadFileCryptographicHash::onHashProgressChanged);
    connect(hasher.data(), &QtFileCryptographicHash::finished, this,
            &AbstractDownloadFileCryptographicHash::onHashFinished);
    // Both maps are filled before the work starts: the slots identify a hasher by its sender
    // pointer, and endRequest needs the hasher to abort it.
    m_hashers.insert(key, hasher);
    m_hasherKeys.insert(hasher.data(), key);
    emit calculating(key.first, key.second);
    hasher->calculate(it->filePath, it->algorithm);
}

void AbstractDownloadFileCryptographicHash::onHashProgressChanged(qint64 current, qint64 total)
{
    const auto it = m_hasherKeys.constFind(sender());
    if (it == m_hasherKeys.cend())
        return;
    emit progressChanged(it->first, it->second, current, total);
}

void AbstractDownloadFileCryptographicHash::onHashFinished(QString file, QByteArray hash, AbstractError error)
{
    Q_UNUSED(file)
    const auto it = m_hasherKeys.constFind(sender());
    if (it == m_hasherKeys.cend())
        return;
    const Key key = it.value();
    m_hasherKeys.erase(it);
    // Must come before endRequest, which would otherwise take the hasher for a running one, abort
    // it and wait for an answer that has already come.
    m_hashers.remove(key);
    const auto request = m_requests.find(key);
    if (request != m_requests.end()) {
        // The hasher's own result replaces an abort error set earlier, so a hash that was
        // completed before the abort reached it is reported as a success.
        request->hash = hash;
        request->error = error;
    }
    endRequest(key);
}

// Does the next step needed to end a request and returns if an answer must be awaited. An abort
// during hashing passes here three times: first it stops the hasher, then onHashFinished comes
// back and the lock is released, and last onDownloadUnlockFinished comes back and finished is
// emitted.
void AbstractDownloadFileCryptographicHash::endRequest(const Key& key)
{
    const auto it = m_requests.constFind(key);
    if (it == m_requests.cend())
        return;
    if (const auto hasher = m_hashers.value(key)) {
        hasher->abort();
        return;
    }
    const qint64 downloadId = key.first;
    if (m_heldLocks.contains(downloadId)) {
        const qint64 lockId = m_heldLocks.take(downloadId);
        const bool known = m_l2d.remove(lockId);
        OMX_ASSERT(known);
        m_waitingForUnlock.insert(downloadId, key);
        m_locker->unlock(downloadId, lockId);
        return;
    }
    // Taken out before the signal, so that a slot of finished can ask for the same file again.
    const Request request = m_requests.take(key);
    if (request.error.isError())
        OMX_HASH_LOG(downloadId) << "]: failed: " << errorToText(request.error);
    else
        OMX_HASH_LOG(downloadId) << "]: finished.";
    emit finished(downloadId, key.second, request.hash, request.error);
}

void AbstractDownloadFileCryptographicHash::onDownloadUnlockFinished(qint64 id, qint64 lockId, bool result)
{
    // The request ends even if the release failed; its outcome is that of the hash.
    Q_UNUSED(lockId)
    Q_UNUSED(result)
    const auto it = m_waitingForUnlock.constFind(id);
    if (it == m_waitingForUnlock.cend())
        return;
    const Key key = it.value();
    m_waitingForUnlock.erase(it);
    endRequest(key);
}

void AbstractDownloadFileCryptographicHash::abortCalculate(qint64 downloadId, int fileIndex)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "abortCalculate", Qt::QueuedConnection, Q_ARG(qint64, downloadId),
                                  Q_ARG(int, fileIndex));
        return;
    }
    const Key key(downloadId, fileIndex);
    const auto it = m_requests.find(key);
    if (it == m_requests.end())
        return;
    OMX_HASH_LOG(downloadId) << "]: aborting...";
    // Set before endRequest, which may report the request within this very call.
    it->error = genericError(4, OMX_SOURCE);
    // Reported at once while the lock is still to come or on its way back; the
    // lock answer that comes later is released, the release answer ignored.
    if (m_waitingForLock.value(downloadId) == key)
        m_waitingForLock.remove(downloadId);
    if (m_waitingForUnlock.value(downloadId) == key)
        m_waitingForUnlock.remove(downloadId);
    endRequest(key);
}
