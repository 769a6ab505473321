#pragma once

#include <QHash>
#include <QSet>
#include <QSharedPointer>
#include <functional>
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
#include "qt/db/downloads/abstractdownloadssqlrowreader.h"
#include "qt/db/sqleasytablemanager.h"

class PortablePathsMapper;

// The table "downloads": one row per download record. Loading repairs what it
// can and restores the links between parents and their children.
class AbstractDownloadsSqlTable : public SqlEasyTableManager<AbstractDownloadsSqlTable>
{
public:
    using InfoPtr = QSharedPointer<AbstractDownloadPersistentInfo>;

    AbstractDownloadsSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database,
                              QSharedPointer<const PortablePathsMapper> mapper);

    static QString sqlTableName();
    static Columns sqlTableColumns();

    // ok is false when the select failed or a row was left out.
    QHash<qint64, InfoPtr> loadAll(bool* ok = nullptr);
    // The threads loadAll makes records on beside its own; -1 (the default)
    // picks by the rows and the processors, 0 makes them on its own.
    void setDecodingThreads(int threads) { m_decodingThreads = threads; }
    // From this many rows on (by their ids' range), over a database with a
    // connection per thread, loadAll reads the upper half of the rows on a
    // thread and connection of its own beside this one.
    void setRowsForTwoReads(qsizetype rows) { m_rowsForTwoReads = rows; }
    // Called once both halves are read, before they are checked: a test writes the file there.
    void setAfterHalvesRead(std::function<void()> call) { m_afterHalvesRead = std::move(call); }
    struct RowKey
    {
        qint64 id = 0;
        QString moduleUid;
        QString guid;
    };
    // Every row's id, module and guid, read without making its record and
    // without the repairs loadAll writes back; rows without an id are left out.
    QList<RowKey> loadKeys(bool* ok = nullptr);
    bool save(qint64 id, const AbstractDownloadsInfosKeeper::InfoRef& info);
    bool remove(const QList<qint64>& ids);
    // A row written before for the same download and the record it was made of.
    struct RowBase
    {
        const AbstractDownloadPersistentInfo* record = nullptr;
        const QVariantList* row = nullptr;
    };
    // The record's values in the order of sqlTableColumns(), for replaceRow.
    // A blob whose part the record still shares with the base's record is
    // taken from the base's row, not made again; `blobsMade` counts the others.
    QVariantList row(qint64 id, const AbstractDownloadPersistentInfo& info, const RowBase& base,
                     int* blobsMade = nullptr) const;
    QVariantList row(qint64 id, const AbstractDownloadPersistentInfo& info) const { return row(id, info, {}); }
    QSharedPointer<const PortablePathsMapper> mapper() const { return m_mapper; }

private:
    static constexpr qint64 s_maxReservedRows = 1 << 20;
    // Fewer rows load as fast on one thread as the others take to start.
    static constexpr qsizetype s_rowsForDecodingThreads = 2048;
    static constexpr int s_mostDecodingThreads = 3;
    // Below it the second connection's opening and its thread's start cost
    // about what the half of the steps saves.
    static constexpr qsizetype s_rowsForTwoReads = 20000;

    int decodingThreads(qsizetype rows) const;

    enum class RowsEnd { NotStarted, Stopped, Complete };
    using Take = std::function<void(AbstractDownloadsSqlRowReader::LoadedRow&)>;
    // The rows of "SELECT * FROM downloads" and `where`, each handed to `take` in order.
    RowsEnd readRows(const QString& where, const Take& take, int threads);
    // The rows up to rowid `middle` on this thread, the others beside it on a
    // thread of their own, all handed to `take` here in the rowids' order. A
    // statement's steps come one after another and are most of a large
    // table's read. False, with nothing taken, when the two reads could not
    // be made one (the file written between them, a statement refused).
    bool readInTwo(qint64 middle, const Take& take, int threads, RowsEnd* end);
    // SQLite's count of the writes of other connections; -1 when unknown.
    qint64 dataVersion();
    bool rowidRange(qint64* first, qint64* last);
    static qsizetype rowsBetween(qint64 first, qint64 last);

    // At least the number of rows, at most s_maxReservedRows; 0 when unknown.
    qsizetype rowsAtMost();
    // Rows that were read but left out still have a row: their children are
    // no orphans.
    // `childIds` are the records with a parent, `parentIds` those with
    // children; a parent that gets a child back is added to them.
    void restoreChildLinks(QHash<qint64, InfoPtr>& infos, const QList<qint64>& childIds, const QSet<qint64>& unreadIds,
                           bool unknownRowLeftOut, QList<qint64>& parentIds);
    void dropMissingChildren(QHash<qint64, InfoPtr>& infos, const QList<qint64>& parentIds);
    QString toStoredPath(const QString& path) const;
    QString fromStoredPath(const QString& path) const;

    QSharedPointer<const PortablePathsMapper> m_mapper;
    int m_decodingThreads = -1;
    qsizetype m_rowsForTwoReads = s_rowsForTwoReads;
    std::function<void()> m_afterHalvesRead;
};
