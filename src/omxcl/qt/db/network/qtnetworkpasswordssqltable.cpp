#include "qt/db/network/qtnetworkpasswordssqltable.h"

#include "qt/db/blowfishcipher.h"

QtNetworkPasswordsSqlTable::QtNetworkPasswordsSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database,
                                                       QSharedPointer<const BlowfishCipher> cipher)
    : SqlEasyTableManager<QtNetworkPasswordsSqlTable>(std::move(database)), m_cipher(std::move(cipher))
{
}

QString QtNetworkPasswordsSqlTable::sqlTableName()
{
    return QStringLiteral("networkPasswords");
}

SqlTableManager::Columns QtNetworkPasswordsSqlTable::sqlTableColumns()
{
    return {{QStringLiteral("url"), QStringLiteral("BLOB"), true},
            {QStringLiteral("realm"), QStringLiteral("BLOB"), true},
            {QStringLiteral("proxy"), QStringLiteral("INTEGER"), true},
            {QStringLiteral("user"), QStringLiteral("BLOB"), false},
            {QStringLiteral("password"), QStringLiteral("BLOB"), false}};
}

QHash<QtNetworkAuthScope, QtNetworkAuthRecord> QtNetworkPasswordsSqlTable::readAll()
{
    QHash<QtNetworkAuthScope, QtNetworkAuthRecord> rows;
    auto result = select(QStringLiteral("*"));
    if (!result.ok)
        return rows;
    const QSqlRecord& r = result.record;
    const int url = r.indexOf(QStringLiteral("url"));
    const int realm = r.indexOf(QStringLiteral("realm"));
    const int proxy = r.indexOf(QStringLiteral("proxy"));
    const int user = r.indexOf(QStringLiteral("user"));
    const int password = r.indexOf(QStringLiteral("password"));
    while (result.query.next()) {
        const QSqlQuery& q = result.query;
        const QtNetworkAuthScope scope(q.value(proxy).toLongLong() != 0,
                                       QUrl(m_cipher->decryptToString(q.value(url).toByteArray())),
                                       m_cipher->decryptToString(q.value(realm).toByteArray()));
        rows.insert(scope, QtNetworkAuthRecord(m_cipher->decryptToString(q.value(user).toByteArray()),
                                               m_cipher->decryptToString(q.value(password).toByteArray())));
    }
    return rows;
}

bool QtNetworkPasswordsSqlTable::save(const QtNetworkAuthScope& scope, const QtNetworkAuthRecord& record)
{
    return replaceRecord({{QStringLiteral("url"), m_cipher->encryptString(scope.rootUrl.toString(QUrl::FullyEncoded))},
                          {QStringLiteral("realm"), m_cipher->encryptString(scope.realm)},
                          {QStringLiteral("proxy"), scope.proxy ? 1 : 0},
                          {QStringLiteral("user"), m_cipher->encryptString(record.user)},
                          {QStringLiteral("password"), m_cipher->encryptString(record.password)}});
}
