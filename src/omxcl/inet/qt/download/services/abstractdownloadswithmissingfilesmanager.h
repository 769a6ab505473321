#pragma once

#include "qt/db/downloads/abstractdownloadswithmissingfilesstatssqltable.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <functional>

class AbstractDownloadsInfosKeeper;
class AbstractDownloadsManager;
class AbstractDownloadsRunTimeInfosFlagsTracker;
class AbstractDownloadsRunTimeInfosKeeper;
class AbstractSqlDatabaseManager;
class QTimer;

// Remembers since when each download has had all its files missing, across
// restarts, releases the live object of such a download and, when switched
// on, removes downloads whose files have been missing for 30 days.
// Network thread.
class AbstractDownloadsWithMissingFilesManager : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    static constexpr quint64 AllFilesMissingCheckPerformed = 0x2;
    static constexpr quint64 AllFilesMissing = 0x4;
    static constexpr int MaxAgeSeconds = 2592000;
    // One save writes at most this many rows in its transaction, the rest
    // follow after a short pause. A transaction holds the database's write
    // lock, so a start over 100,000 downloads whose files are gone would keep
    // every other writer waiting for the whole pass in one; and each commit
    // waits for the disk, so batches of a few hundred rows spent most of the
    // pass committing.
    static constexpr int SaveBatchRows = 10000;

    // An empty clock is the system's.
    AbstractDownloadsWithMissingFilesManager(QSharedPointer<AbstractDownloadsInfosKeeper> infosKeeper,
                                             QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> runTimeInfos,
                                             QSharedPointer<AbstractDownloadsRunTimeInfosFlagsTracker> flagsTracker,
                                             QSharedPointer<AbstractDownloadsManager> downloadsManager,
                                             QSharedPointer<AbstractSqlDatabaseManager> database,
                                             QObject* parent = nullptr, Clock clock = {});
    ~AbstractDownloadsWithMissingFilesManager() override;

    QDateTime missingSince(qint64 id) const { return m_missingSince.value(id); }
    // The hourly age check and the 1000 ms save (5 ms between the batches of a
    // large save); tests drive them.
    QTimer* checkTimer() const { return m_checkTimer; }
    QTimer* saveTimer() const { return m_saveTimer; }

public slots:
    void checkForTooOldEntries();
    void setEnabled(bool enabled);

private slots:
    void onDownloadsRemoved(QList<qint64> ids);
    void onRuntimeFlagsChanged(QList<qint64> ids, QList<quint64> prevFlags, QList<quint64> currentFlags);
    void saveChanges();
    void scheduleSaveChanges();

private:
    QDateTime now() const;
    // Writes at most `most` of the pending rows in one transaction.
    void savePending(qsizetype most);
    // Sorts the ids added since the last save into the rest, once each.
    void sortPending();

    QSharedPointer<AbstractDownloadsInfosKeeper> m_infosKeeper;
    QSharedPointer<AbstractDownloadsRunTimeInfosKeeper> m_runTimeInfos;
    QSharedPointer<AbstractDownloadsRunTimeInfosFlagsTracker> m_flagsTracker;
    QSharedPointer<AbstractDownloadsManager> m_downloadsManager;
    AbstractDownloadsWithMissingFilesStatsSqlTable m_table;
    QHash<qint64, QDateTime> m_missingSince;
    int m_maxAgeSeconds = MaxAgeSeconds;
    // Ascending and unique up to m_pendingSorted, then appended as they come:
    // a start over 100,000 downloads whose files are gone adds every id, and
    // a node per id cost more than writing its row. Sorted at each save, so a
    // batch's rows are neighbours in the table and its transaction writes a
    // few pages, not one or two per row.
    QList<qint64> m_pending;
    qsizetype m_pendingSorted = 0;
    QTimer* m_saveTimer;
    QTimer* m_checkTimer;
    bool m_enabled = false;
    Clock m_clock;
};
