#pragma once

#include "inet/qt/download/abstractdownloadslocksmanager.h"

#include <QHash>
#include <QMutex>

// Locks that live while the program runs. Any thread; lockChanged is emitted
// in the calling thread once the mutex is released.
class DownloadsLocksManager : public AbstractDownloadsLocksManager
{
    Q_OBJECT
public:
    explicit DownloadsLocksManager(QObject* parent = nullptr);

    bool isLocked(qint64 id) override;
    QString lockReason(qint64 id) override;
    QList<qint64> lockedIds(const QString& reason) override;
    QList<qint64> lockedIds() override;
    // Never grants a persistent lock.
    qint64 lock(qint64 id, const QString& reason, bool persistentLock) override;
    bool unlock(qint64 id, qint64 lockId) override;
    bool checkLock(qint64 id, qint64 lockId, const QString& reason) override;
    // Confirmation means something only to the persistent manager.
    bool confirmLock(qint64 id, qint64 lockId, const QString& reason) override;

private:
    struct Lock
    {
        QString reason;
        qint64 lockId = -1;
    };

    QMutex m_mutex;
    qint64 m_nextLockId = 1;
    QHash<qint64, Lock> m_locks;
};
