#pragma once

#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <atomic>

#include "app/qt/qtnetworkauthscope.h"

class AbstractDownloadsPreviewsInfosSqlTable;
class AbstractDownloadsScheduleRecordsSqlTable;
class AbstractDownloadsSqlTable;
class AbstractDownloadsTagsSqlTable;
class AbstractItemsPreviewsSqlTable;
class CommonAppCoreHelper;
class PathByFileTypeSqlTable;
class PathByUrlHashSqlTable;
class QtNetworkPasswordsSqlTable;
class QtTagsSqlTable;

// The current database as the import writes into it: the main program's own
// core services on it, the tables written to and what is already there.
// The constructor opens and, unless told to wait, reads what is stored;
// afterwards only the counters move.
class Vlt6Data : public QObject
{
    Q_OBJECT
public:
    enum StoredReads { ReadsStoredAtOnce, ReadsStoredLater };

    explicit Vlt6Data(QObject* parent = nullptr);
    explicit Vlt6Data(StoredReads reads, QObject* parent = nullptr);
    ~Vlt6Data() override;

    // The ids, torrents, password scopes and previews already stored: a scan
    // of the whole downloads table, left out when there is nothing to import.
    void readStored();

    // When true only `core` is set.
    bool openFailed() const { return m_openFailed; }

    QSharedPointer<CommonAppCoreHelper> core;
    QSharedPointer<AbstractDownloadsSqlTable> downloadsTable;
    QSet<QString> existingTorrentGuids;
    // Ids are taken with fetch_add(1): the value before the addition.
    QSharedPointer<std::atomic<qint64>> nextDownloadId;
    QSharedPointer<QtTagsSqlTable> tagsTable;
    QSharedPointer<AbstractDownloadsTagsSqlTable> downloadsTagsTable;
    QSharedPointer<QtNetworkPasswordsSqlTable> networkPasswordsTable;
    QSet<QtNetworkAuthScope> storedPasswordScopes;
    QSharedPointer<AbstractDownloadsPreviewsInfosSqlTable> downloadsPreviewsTable;
    QSharedPointer<AbstractItemsPreviewsSqlTable> previewsTable;
    QSharedPointer<std::atomic<qint64>> nextPreviewId;
    QSharedPointer<AbstractDownloadsScheduleRecordsSqlTable> scheduleRecordsTable;
    QSharedPointer<PathByFileTypeSqlTable> pathByFileTypeTable;
    QSharedPointer<PathByUrlHashSqlTable> pathByUrlHashTable;

private:
    bool m_openFailed = false;
};
