/*
 * Passes lock and unlock requests to a full locker in the thread the locker lives in. A request
 * made on another thread is posted to the helper's own thread and runs there from the start. A
 * lock that is refused or needs no wait is answered at once. One that must wait is kept in
 * m_pendingLocks until the locker's downloadFullyLocked signal names its lock id.
 */
#include "abstractdownloadsfulllockerhelper.h"

#include "abstractdownloadsfulllocker.h"
#include "app/qt/qtqobjectstracker.h"
#include "qtapplogstream.h"

#include <QThread>

AbstractDownloadsFullLockerHelper::AbstractDownloadsFullLockerHelper(QSharedPointer<AbstractDownloadsFullLocker> locker,
                                                                     QObject* parent)
    : QObject(parent), m_locker(std::move(locker))
{
    if (thread() != m_locker->thread()) {
        if (parent)
            OMX_LOG_DEFAULT << "[AbstractDownloadsFullLockerHelper]: WARNING: made in another thread than the "
                               "locker's with a parent: it cannot move there";
        else
            moveToThread(m_locker->thread());
    }
    connect(m_locker.data(), &AbstractDownloadsFullLocker::downloadFullyLocked, this,
            &AbstractDownloadsFullLockerHelper::onDownloadFullyLocked);
}

AbstractDownloadsFullLockerHelper::~AbstractDownloadsFullLockerHelper() = default;

AbstractDownloadsFullLockerHelper*
AbstractDownloadsFullLockerHelper::createTracked(QSharedPointer<AbstractDownloadsFullLocker> locker)
{
    return trackQObject(new AbstractDownloadsFullLockerHelper(std::move(locker)));
}

void AbstractDownloadsFullLockerHelper::release(AbstractDownloadsFullLockerHelper* helper, QObject* owner)
{
    helper->disconnect(owner);
    // A parent left in place could delete the helper as well, so it is dropped before the deletion
    // is handed to the helper's event loop.
    helper->setParent(nullptr);
    helper->deleteLater();
}

bool AbstractDownloadsFullLockerHelper::isLocked(qint64 id) const
{
    return m_locker->isLocked(id);
}

void AbstractDownloadsFullLockerHelper::lock(qint64 id, const QString& reason, bool persistentLock)
{
    // The repost finds the method by name, so lock must stay a slot or invokable. The posted event
    // holds its own copy of reason.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "lock", Qt::QueuedConnection, Q_ARG(qint64, id), Q_ARG(QString, reason),
                                  Q_ARG(bool, persistentLock));
        return;
    }
    bool waitForFullLock = false;
    const qint64 lockId = m_locker->lock(id, reason, persistentLock, &waitForFullLock);
    if (lockId == -1 || !waitForFullLock) {
        emit lockFinished(id, lockId);
        return;
    }
    m_pendingLocks.insert(lockId, id);
}

void AbstractDownloadsFullLockerHelper::unlock(qint64 id, qint64 lockId)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "unlock", Qt::QueuedConnection, Q_ARG(qint64, id), Q_ARG(qint64, lockId));
        return;
    }
    const bool result = m_locker->unlock(id, lockId);
    emit unlockFinished(id, lockId, result);
}

void AbstractDownloadsFullLockerHelper::onDownloadFullyLocked(qint64 lockId)
{
    const auto it = m_pendingLocks.constFind(lockId);
    // Another helper's lock.
    if (it == m_pendingLocks.cend())
        return;
    const qint64 id = it.value();
    // The entry goes before the signal, because a slot may call lock again and change the hash.
    // The id was copied first, since erase invalidates the iterator.
    m_pendingLocks.erase(it);
    emit lockFinished(id, lockId);
}
