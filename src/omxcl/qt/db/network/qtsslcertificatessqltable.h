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

    struct Row
    {
        quint64 flags = 0;
        // "host:port" each; a row of an older version has none and trusts no host.
        QStringList hosts;
    };

    // Rows that hold no certificate are skipped and clear allRowsValid.
    QHash<QSslCertificate, Row> readAll(bool* allRowsValid = nullptr);
    bool save(const QSslCertificate& cert, const Row& row);
    bool remove(const QSslCertificate& cert);
};
