#pragma once

#include <QList>
#include "qt/db/sqleasytablemanager.h"
#include "qt/preview/abstractitempreview.h"

// The table "previews": encoded preview images by preview id.
class AbstractItemsPreviewsSqlTable : public SqlEasyTableManager<AbstractItemsPreviewsSqlTable>
{
public:
    explicit AbstractItemsPreviewsSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database);

    static QString sqlTableName();
    static Columns sqlTableColumns();

    QList<qint64> ids();
    // The empty preview when the id has no row.
    AbstractItemPreview preview(qint64 id);
    bool save(qint64 id, const AbstractItemPreview& preview);
    bool remove(qint64 id);
};
