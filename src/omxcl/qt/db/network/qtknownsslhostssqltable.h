#pragma once

#include <QHash>
#include "app/qt/qtsslhostpublickey.h"
#include "inet/qt/download/qthostandport.h"
#include "qt/db/sqleasytablemanager.h"

// The table "sslKnownHosts": the keys of hosts whose unknown certificate the
// user accepted.
class QtKnownSslHostsSqlTable : public SqlEasyTableManager<QtKnownSslHostsSqlTable>
{
public:
    explicit QtKnownSslHostsSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database);

    static QString sqlTableName();
    static Columns sqlTableColumns();

    // Rows without host or key, or with numbers that do not convert, are
    // skipped and clear allRowsValid.
    QHash<QtHostAndPort, QtSslHostPublicKey> readAll(bool* allRowsValid = nullptr);
    bool save(const QtHostAndPort& host, const QtSslHostPublicKey& key);
    bool remove(const QtHostAndPort& host);
};
