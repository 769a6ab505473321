#pragma once

#include "inet/qt/download/abstractdownloadsmiscflagsstore.h"
#include "qt/db/abstractsqllaterwrites.h"

#include <QSharedPointer>

class AbstractSqlDatabaseManager;
class DownloadsMiscFlagsSqlTable;

// The misc flags manager's rows in the table "downloadsMiscFlags" of the engine's database.
class DownloadsMiscFlagsSqlStore : public AbstractDownloadsMiscFlagsStore
{
public:
    explicit DownloadsMiscFlagsSqlStore(QSharedPointer<AbstractSqlDatabaseManager> database);
    ~DownloadsMiscFlagsSqlStore() override;

    QHash<qint64, quint64> readAll() override;
    bool save(qint64 downloadId, quint64 flags) override;
    bool remove(const QList<qint64>& downloadIds) override;
    bool beginTransaction() override;
    bool endTransaction() override;
    // From then on its rows are written through `writes`, never waited for:
    // a save or removal then says true once handed over, and no transaction
    // begins here (the writer runs its own).
    void setLaterWrites(QSharedPointer<AbstractSqlLaterWrites> writes) { m_writes = std::move(writes); }

private:
    // Shared with the writes handed over.
    QSharedPointer<DownloadsMiscFlagsSqlTable> m_table;
    QSharedPointer<AbstractSqlLaterWrites> m_writes;
};
