/*
 * Stores each certificate as PEM text together with its flags and a list of hosts. The hosts share
 * one column, joined by line feeds on writing and split again on reading, so a host entry must not
 * contain a line feed. Flags go through a signed number and back without losing a bit.
 */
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
            {QStringLiteral("flags"), QStringLiteral("INTEGER"), false},
            // Added later: older versions read the rows without it.
            {QStringLiteral("hosts"), QStringLiteral("TEXT"), false}};
}

QHash<QSslCertificate, QtSslCertificatesSqlTable::Row> QtSslCertificatesSqlTable::readAll(bool* allRowsValid)
{
    QHash<QSslCertificate, Row> rows;
    if (allRowsValid)
        *allRowsValid = true;
    auto result = select(QStringLiteral("*"));
    if (!result.ok) {
        logTableError(OMX_SOURCE, result.query.lastError());
        return rows;
    }
    const int certIndex = result.record.indexOf(QStringLiteral("cert"));
    const int flagsIndex = result.record.indexOf(QStringLiteral("flags"));
    const int hostsIndex = result.record.indexOf(QStringLiteral("hosts"));
    while (result.query.next()) {
        const QByteArray pem = result.query.value(certIndex).toByteArray();
        const QSslCertificate cert = pem.isEmpty() ? QSslCertificate() : QSslCertificate(pem, QSsl::Pem);
        // Bytes that are no PEM certificate give a null certificate, as an empty column does.
        if (cert.isNull()) {
            if (allRowsValid)
                *allRowsValid = false;
            continue;
        }
        const QVariant flags = result.query.value(flagsIndex);
        Row row;
        // Undoes the cast in save(): flags of 2^63 are stored as -9223372036854775808 and come
        // back as 2^63. Values of another type, such as text, are converted as unsigned numbers.
        row.flags = flags.metaType().id() == QMetaType::LongLong ? quint64(flags.toLongLong()) : flags.toULongLong();
        // The index is -1 if the table has no such column. Skipping empty parts turns an empty
        // text into an empty list, not into a list with one empty host.
        if (hostsIndex >= 0)
            row.hosts = result.query.value(hostsIndex).toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        rows.insert(cert, row);
    }
    return rows;
}

bool QtSslCertificatesSqlTable::save(const QSslCertificate& cert, const Row& row)
{
    // Stored as the signed 64-bit pattern: bound unsigned, Qt passes text, and
    // SQLite would round values from 2^63 up through a REAL.
    return replaceRecord({{QStringLiteral("cert"), cert.toPem()},
                          {QStringLiteral("flags"), qint64(row.flags)},
                          {QStringLiteral("hosts"), row.hosts.join(QLatin1Char('\n'))}});
}

bool QtSslCertificatesSqlTable::remove(const QSslCertificate& cert)
{
    // The row is found by its PEM text, so this must be the same form that save() writes.
    return removeRecords({{QStringLiteral("cert"), cert.toPem()}});
}
