#pragma once

#include "inet/qt/download/abstractdownloadslocksmanager.h"
#include "qt/db/abstractsqllaterwrites.h"
#include "qt/db/downloads/downloadslockssqltable.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QSharedPointer>
#include <QTimer>

class AbstractSqlDatabaseManager;

// The engine's locks manager: locks of the run-time manager under ids of its
// own, persistent ones kept in "downloadsLocks" and taken again at start.
// A restored lock that its owner does not confirm within 45 s is released.
class DownloadsPersistentLocksInSqlManager : public AbstractDownloadsLocksManager
{
    Q_OBJECT
public:
    static constexpr int ConfirmationWindowMs = 45000;

    DownloadsPersistentLocksInSqlManager(QSharedPointer<AbstractDownloadsLocksManager> runTimeManager,
                                         QSharedPointer<AbstractSqlDatabaseManager> database,
                                         QObject* parent = nullptr);

    bool isLocked(qint64 id) override;
    QString lockReason(qint64 id) override;
    QList<qint64> lockedIds(const QString& reason) override;
    QList<qint64> lockedIds() override;
    qint64 lock(qint64 id, const QString& reason, bool persistentLock) override;
    bool unlock(qint64 id, qint64 lockId) override;
    bool checkLock(qint64 id, qint64 lockId, const QString& reason) override;
    bool confirmLock(qint64 id, qint64 lockId, const QString& reason) override;
    void releaseNonConfirmedLocks(const QString& reason) override;

    // From then on its rows are written through `writes`, never waited for.
    void setLaterWrites(QSharedPointer<AbstractSqlLaterWrites> writes) { m_writes = std::move(writes); }

    // The single shot that ends the confirmation window; tests drive it.
    QTimer& confirmationTimer() { return m_confirmationTimer; }

private slots:
    void removeNonConfirmedLocks();

private:
    void restoreLocks();
    qint64 runTimeLockId(qint64 lockId);
    void saveRow(const DownloadLockRecord& record);
    void removeRow(qint64 lockId);

    QSharedPointer<AbstractDownloadsLocksManager> m_runTimeManager;
    // Shared with the writes handed over.
    QSharedPointer<DownloadsLocksSqlTable> m_table;
    QSharedPointer<AbstractSqlLaterWrites> m_writes;
    QMutex m_mutex;
    qint64 m_nextLockId = 1;
    QHash<qint64, qint64> m_np2pLockIds;
    QHash<qint64, qint64> m_p2npLockIds;
    QSet<qint64> m_persistentLockIds;
    QHash<qint64, qint64> m_nonConfirmedLockIds;
    QTimer m_confirmationTimer;
};
