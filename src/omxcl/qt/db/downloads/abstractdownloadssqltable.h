#pragma once

#include <QHash>
#include <QSet>
#include <QSharedPointer>
#include "inet/qt/download/manager/abstractdownloadsinfoskeeper.h"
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
    // The record's values in the order of sqlTableColumns(), for replaceRow.
    QVariantList row(qint64 id, const AbstractDownloadPersistentInfo& info) const;
    QSharedPointer<const PortablePathsMapper> mapper() const { return m_mapper; }

private:
    static constexpr qint64 s_maxReservedRows = 1 << 20;
    // Fewer rows load as fast on one thread as the others take to start.
    static constexpr qsizetype s_rowsForDecodingThreads = 2048;
    static constexpr int s_mostDecodingThreads = 3;

    int decodingThreads(qsizetype rows) const;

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
};
