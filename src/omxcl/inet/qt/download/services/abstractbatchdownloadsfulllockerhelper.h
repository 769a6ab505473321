#pragma once

#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>

class AbstractDownloadsFullLocker;
class AbstractDownloadsFullLockerHelper;

// Full locks of a set of downloads, answered once for the whole set. Unlike the
// single helper it stays in its creator's thread and must be called there.
class AbstractBatchDownloadsFullLockerHelper : public QObject
{
    Q_OBJECT
public:
    explicit AbstractBatchDownloadsFullLockerHelper(QSharedPointer<AbstractDownloadsFullLocker> locker,
                                                    QObject* parent = nullptr);
    // Drops what is pending without answering.
    ~AbstractBatchDownloadsFullLockerHelper() override;

    // Any thread.
    bool isAnyLocked(const QList<qint64>& ids) const;

signals:
    // lockIds: empty when the whole request was refused, else parallel to ids (-1 where refused).
    void lockFinished(QList<qint64> ids, QList<qint64> lockIds);
    void unlockFinished(QList<qint64> ids, QList<qint64> lockIds, bool result);

public slots:
    void lock(const QList<qint64>& ids, const QString& reason, bool persistentLock);
    // lockIds as lockFinished gave them.
    void unlock(const QList<qint64>& ids, const QList<qint64>& lockIds);

private slots:
    void onSingleLockFinished(qint64 id, qint64 lockId);
    void onSingleUnlockFinished(qint64 id, qint64 lockId, bool result);

private:
    struct LocksBatch
    {
        QList<qint64> ids;
        QList<qint64> sortedIds;
        // Lock batch: by position in sortedIds; unlock batch: the caller's, parallel to ids.
        QList<qint64> lockIds;
        int pending = 0;
        bool result = true;
    };

    static LocksBatch makeBatch(const QList<qint64>& ids, const QList<qint64>& lockIds);
    // The first batch holding id and the id's place in its sorted ids; -1 when none.
    static qsizetype findBatch(const QList<LocksBatch>& batches, qint64 id, qsizetype* sortedIndex);

    AbstractDownloadsFullLockerHelper* m_single;
    QList<LocksBatch> m_pendingLocks;
    QList<LocksBatch> m_pendingUnlocks;
};
