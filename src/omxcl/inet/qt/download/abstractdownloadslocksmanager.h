#pragma once

#include <QList>
#include <QObject>
#include <QString>

// Per-download locks with a reason text, taken while an operation works on a
// download; a download holds at most one lock. Called from several threads.
class AbstractDownloadsLocksManager : public QObject
{
    Q_OBJECT
public:
    explicit AbstractDownloadsLocksManager(QObject* parent = nullptr);
    ~AbstractDownloadsLocksManager() override;

    virtual bool isLocked(qint64 id) = 0;
    // Empty when not locked.
    virtual QString lockReason(qint64 id) = 0;
    virtual QList<qint64> lockedIds(const QString& reason) = 0;
    virtual QList<qint64> lockedIds() = 0;
    // A new lock id (1, 2, ... per manager), or -1 when already locked; the
    // run-time manager also answers -1 to a persistent lock.
    virtual qint64 lock(qint64 id, const QString& reason, bool persistentLock) = 0;
    // True when not locked or locked with lockId (then removed); false for another lock id.
    virtual bool unlock(qint64 id, qint64 lockId) = 0;
    virtual bool checkLock(qint64 id, qint64 lockId, const QString& reason) = 0;
    // The owner of a persistent lock confirms it after a restart.
    virtual bool confirmLock(qint64 id, qint64 lockId, const QString& reason) = 0;
    // The only owner of the reason has confirmed what is its own after a
    // restart: the reason's other stored locks are left by a crash and go now.
    virtual void releaseNonConfirmedLocks(const QString& reason);

signals:
    // Once when a download becomes locked and once when its lock is released,
    // after the manager's own mutex is released.
    void lockChanged(qint64 id, bool isLocked);
};
