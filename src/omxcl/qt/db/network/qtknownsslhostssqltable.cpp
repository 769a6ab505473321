/*
 * Stores one accepted public key for each pair of host and port. Reading turns the whole table
 * into a hash and leaves out damaged rows one by one, so that a bad row does not cost the others.
 * Saving and removing address a row by the same two columns.
 */
#include "qt/db/network/qtknownsslhostssqltable.h"

QtKnownSslHostsSqlTable::QtKnownSslHostsSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database)
    : SqlEasyTableManager<QtKnownSslHostsSqlTable>(std::move(database))
{
}

QString QtKnownSslHostsSqlTable::sqlTableName()
{
    return QStringLiteral("sslKnownHosts");
}

SqlTableManager::Columns QtKnownSslHostsSqlTable::sqlTableColumns()
{
    // The columns marked true, host and port, are the pair that remove() selects by; one host may
    // have a row for each of its ports.
    return {{QStringLiteral("host"), QStringLiteral("TEXT"), true},
            {QStringLiteral("port"), QStringLiteral("INTEGER"), true},
            {QStringLiteral("algorithm"), QStringLiteral("INTEGER"), false},
            {QStringLiteral("publicKey"), QStringLiteral("BLOB"), false}};
}

QHash<QtHostAndPort, QtSslHostPublicKey> QtKnownSslHostsSqlTable::readAll(bool* allRowsValid)
{
    QHash<QtHostAndPort, QtSslHostPublicKey> rows;
    if (allRowsValid)
        *allRowsValid = true;
    auto result = select(QStringLiteral("*"));
    // A failed select gives an empty hash but leaves allRowsValid true: the flag speaks of rows
    // that were read, and the failure shows only in the log.
    if (!result.ok) {
        logTableError(OMX_SOURCE, result.query.lastError());
        return rows;
    }
    const QSqlRecord& r = result.record;
    const int hostIndex = r.indexOf(QStringLiteral("host"));
    const int portIndex = r.indexOf(QStringLiteral("port"));
    const int algIndex = r.indexOf(QStringLiteral("algorithm"));
    const int keyIndex = r.indexOf(QStringLiteral("publicKey"));
    while (result.query.next()) {
        const QSqlQuery& q = result.query;
        bool portOk = false;
        bool algOk = false;
        const QString host = q.value(hostIndex).toString();
        // Each step runs only if the one before succeeded, so algOk alone decides in the end. With
        // the port "abc", portOk stays false, the key is left empty, the algorithm is not read and
        // the row is skipped.
        const int port = host.isEmpty() ? 0 : q.value(portIndex).toInt(&portOk);
        const QByteArray key = portOk ? q.value(keyIndex).toByteArray() : QByteArray();
        const int alg = key.isEmpty() ? 0 : q.value(algIndex).toInt(&algOk);
        if (!algOk) {
            if (allRowsValid)
                *allRowsValid = false;
            continue;
        }
        rows.insert(QtHostAndPort(host, port), QtSslHostPublicKey(key, alg));
    }
    return rows;
}

// Writes all four columns, so a new key takes the place of the former one for this host and port.
bool QtKnownSslHostsSqlTable::save(const QtHostAndPort& host, const QtSslHostPublicKey& key)
{
    return replaceRecord({{QStringLiteral("host"), host.host},
                          {QStringLiteral("port"), host.port},
                          {QStringLiteral("algorithm"), key.alg},
                          {QStringLiteral("publicKey"), key.key}});
}

bool QtKnownSslHostsSqlTable::remove(const QtHostAndPort& host)
{
    return removeRecords({{QStringLiteral("host"), host.host}, {QStringLiteral("port"), host.port}});
}
