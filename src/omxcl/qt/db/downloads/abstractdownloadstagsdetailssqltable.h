/*
 * Declares the table access for per-tag download defaults, read all at once into a hash by tag id
 * and written or deleted one tag at a time.
 */
#pragma once

#include <QHash>
#include "inet/qt/download/downloadstagdetails.h"
#include "qt/db/sqleasytablemanager.h"

class PortablePathsMapper;

// The table "downloadsTagsDetails": default extensions and folder of each tag.
class AbstractDownloadsTagsDetailsSqlTable : public SqlEasyTableManager<AbstractDownloadsTagsDetailsSqlTable>
{
public:
    AbstractDownloadsTagsDetailsSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database,
                                         QSharedPointer<const PortablePathsMapper> mapper);

    static QString sqlTableName();
    static Columns sqlTableColumns();

    // Also empty when the select fails.
    QHash<int, DownloadsTagDetails> readAll();
    bool save(int tagId, const DownloadsTagDetails& details);
    bool remove(int tagId);

private:
    // May be null: folders then pass unchanged both ways.
    QSharedPointer<const PortablePathsMapper> m_mapper;
};
