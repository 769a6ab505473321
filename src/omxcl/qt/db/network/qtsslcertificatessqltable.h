#pragma once

#include <QHash>
#include <QSslCertificate>
#include "qt/db/sqleasytablemanager.h"

// The table "sslCertificates": certificates the user chose to trust, with flags.
class QtSslCertificatesSqlTable : public SqlEasyTableManager<QtSslCertificatesSqlTable>
{
public:
    explicit QtSslCertificatesSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database);

    static QString sqlTableName();
    static Columns sqlTableColumns();

    // Rows that hold no certificate are skipped and clear allRowsValid.
    QHash<QSslCertificate, quint64> readAll(bool* allRowsValid = nullptr);
    bool save(const QSslCertificate& cert, quint64 flags);
    bool remove(const QSslCertificate& cert);
};
