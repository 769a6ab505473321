#include "qt/db/network/qtsslcertificatessqltable.h"

QtSslCertificatesSqlTable::QtSslCertificatesSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database)
    : SqlEasyTableManager<QtSslCertificatesSqlTable>(std::move(database))
{
}

QString QtSslCertificatesSqlTable::sqlTableName()
{
    return QStringLiteral("sslCertificates");
}

SqlTableManager::Columns QtSslCertificatesSqlTable::sqlTableColumns()
{
    return {{QStringLiteral("cert"), QStringLiteral("BLOB"), true},
            {QStringLiteral("flags"), QStringLiteral("INTEGER"), false}};
}

QHash<QSslCertificate, quint64> QtSslCertificatesSqlTable::readAll(bool* allRowsValid)
{
    QHash<QSslCertificate, quint64> rows;
    if (allRowsValid)
        *allRowsValid = true;
    auto result = select(QStringLiteral("*"));
    if (!result.ok) {
        logTableError(OMX_SOURCE, result.query.lastError());
        return rows;
    }
    const int certIndex = result.record.indexOf(QStringLiteral("cert"));
    const int flagsIndex = result.record.indexOf(QStringLiteral("flags"));
    while (result.query.next()) {
        const QByteArray pem = result.query.value(certIndex).toByteArray();
        const QSslCertificate cert = pem.isEmpty() ? QSslCertificate() : QSslCertificate(pem, QSsl::Pem);
        if (cert.isNull()) {
            if (allRowsValid)
                *allRowsValid = false;
            continue;
        }
        const QVariant flags = result.query.value(flagsIndex);
        rows.insert(cert, flags.metaType().id() == QMetaType::LongLong ? quint64(flags.toLongLong())
                                                                         : flags.toULongLong());
    }
    return rows;
}

bool QtSslCertificatesSqlTable::save(const QSslCertificate& cert, quint64 flags)
{
    // Stored as the signed 64-bit pattern: bound unsigned, Qt passes text, and
    // SQLite would round values from 2^63 up through a REAL.
    return replaceRecord({{QStringLiteral("cert"), cert.toPem()}, {QStringLiteral("flags"), qint64(flags)}});
}

bool QtSslCertificatesSqlTable::remove(const QSslCertificate& cert)
{
    return removeRecords({{QStringLiteral("cert"), cert.toPem()}});
}
