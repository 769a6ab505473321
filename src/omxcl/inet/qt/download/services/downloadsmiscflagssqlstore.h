#pragma once

#include "inet/qt/download/abstractdownloadsmiscflagsstore.h"

#include <QSharedPointer>
#include <memory>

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

private:
    std::unique_ptr<DownloadsMiscFlagsSqlTable> m_table;
};
