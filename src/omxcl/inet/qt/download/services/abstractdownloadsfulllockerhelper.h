#pragma once

#include <QHash>
#include <QObject>
#include <QSharedPointer>
#include <QString>

class AbstractDownloadsFullLocker;

// One full lock per request, answered by signal, callable from any thread.
// Lives in the full locker's thread: created there, or without a parent so
// that it can move itself there.
class AbstractDownloadsFullLockerHelper : public QObject
{
    Q_OBJECT
public:
    explicit AbstractDownloadsFullLockerHelper(QSharedPointer<AbstractDownloadsFullLocker> locker,
                                               QObject* parent = nullptr);
    ~AbstractDownloadsFullLockerHelper() override;

    // The owners' way to make one: without a parent, registered with the object tracker.
    static AbstractDownloadsFullLockerHelper* createTracked(QSharedPointer<AbstractDownloadsFullLocker> locker);
    // The owners' way to end one: no more answers to owner, deleted in the helper's thread.
    static void release(AbstractDownloadsFullLockerHelper* helper, QObject* owner);

    // Any lock of any holder; any thread.
    bool isLocked(qint64 id) const;

signals:
    // lockId -1: refused.
    void lockFinished(qint64 id, qint64 lockId);
    void unlockFinished(qint64 id, qint64 lockId, bool result);

public slots:
    // On the helper's thread the answer may come before the call returns.
    void lock(qint64 id, const QString& reason, bool persistentLock);
    void unlock(qint64 id, qint64 lockId);

private slots:
    void onDownloadFullyLocked(qint64 lockId);

private:
    QSharedPointer<AbstractDownloadsFullLocker> m_locker;
    // lock id -> download id, for locks whose live object is still going.
    QHash<qint64, qint64> m_pendingLocks;
};
