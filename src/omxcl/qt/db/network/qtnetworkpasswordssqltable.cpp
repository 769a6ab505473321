#include "qt/db/network/qtnetworkpasswordssqltable.h"

#include "qt/db/abstractsqldatabasemanager.h"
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
    // The enciphered texts are bytes, hence BLOB. The proxy flag is stored plain and belongs to
    // the key, so a proxy and a server with the same URL and realm keep separate rows.
    return {{QStringLiteral("url"), QStringLiteral("BLOB"), true},
            {QStringLiteral("realm"), QStringLiteral("BLOB"), true},
            {QStringLiteral("proxy"), QStringLiteral("INTEGER"), true},
            {QStringLiteral("user"), QStringLiteral("BLOB"), false},
            {QStringLiteral("password"), QStringLiteral("BLOB"), false}};
}

QHash<QtNetworkAuthScope, QtNetworkAuthRecord> QtNetworkPasswordsSqlTable::readAll(int* skippedRows)
{
    QHash<QtNetworkAuthScope, QtNetworkAuthRecord> rows;
    if (skippedRows)
        *skippedRows = 0;
    auto result = select(QStringLiteral("*"));
    // When the select fails, the result is empty and skippedRows stays 0; the failure shows only
    // in the log.
    if (!result.ok) {
        logTableError(OMX_SOURCE, result.query.lastError());
        return rows;
    }
    const QSqlRecord& r = result.record;
    const int url = r.indexOf(QStringLiteral("url"));
    const int realm = r.indexOf(QStringLiteral("realm"));
    const int proxy = r.indexOf(QStringLiteral("proxy"));
    const int user = r.indexOf(QStringLiteral("user"));
    const int password = r.indexOf(QStringLiteral("password"));
    while (result.query.next()) {
        const QSqlQuery& q = result.query;
        QString urlText, realmText, userText, passwordText;
        bool proxyOk = false;
        const qint64 proxyFlag = q.value(proxy).toLongLong(&proxyOk);
        // A row written with another key or damaged bytes is dropped whole:
        // half-deciphered credentials would be sent to some server.
        const bool ok = proxyOk && m_cipher->tryDecryptToString(q.value(url).toByteArray(), &urlText) &&
                        m_cipher->tryDecryptToString(q.value(realm).toByteArray(), &realmText) &&
                        m_cipher->tryDecryptToString(q.value(user).toByteArray(), &userText) &&
                        m_cipher->tryDecryptToString(q.value(password).toByteArray(), &passwordText);
        // Strict mode makes malformed text an invalid URL instead of mending it, so a text that
        // deciphers but is no URL is dropped below as well.
        const QUrl rootUrl(urlText, QUrl::StrictMode);
        if (!ok || !rootUrl.isValid() || rootUrl.isEmpty()) {
            if (skippedRows)
                ++*skippedRows;
            continue;
        }
        // Any number other than 0 counts as a proxy; save() writes only 0 and 1.
        rows.insert(QtNetworkAuthScope(proxyFlag != 0, rootUrl, realmText), QtNetworkAuthRecord(userText, passwordText));
    }
    return rows;
}

template <class Write>
bool QtNetworkPasswordsSqlTable::securely(Write write)
{
    // The pragma holds for the connection: on for this write alone, under the
    // writers' lock so no other write runs with it.
    SqlDatabaseWriteLocker locker(db());
    auto [on, onReady] = db()->createQuery(QStringLiteral("PRAGMA secure_delete = ON"));
    if (onReady)
        on.exec();
    const bool ok = write();
    auto [off, offReady] = db()->createQuery(QStringLiteral("PRAGMA secure_delete = OFF"));
    if (offReady)
        off.exec();
    return ok;
}

bool QtNetworkPasswordsSqlTable::save(const QtNetworkAuthScope& scope, const QtNetworkAuthRecord& record)
{
    return securely([&] {
        // The URL is enciphered in its fully encoded form. Another form of the same URL would give
        // other bytes, so a second row would appear beside the old one.
        return replaceRecord(
            {{QStringLiteral("url"), m_cipher->encryptString(scope.rootUrl.toString(QUrl::FullyEncoded))},
             {QStringLiteral("realm"), m_cipher->encryptString(scope.realm)},
             {QStringLiteral("proxy"), scope.proxy ? 1 : 0},
             {QStringLiteral("user"), m_cipher->encryptString(record.user)},
             {QStringLiteral("password"), m_cipher->encryptString(record.password)}});
    });
}

bool QtNetworkPasswordsSqlTable::remove(const QtNetworkAuthScope& scope)
{
    // The three values must be built exactly as in save(). If one of them changes there, it has to
    // change here too, or the delete matches no row and the credentials come back at the next
    // start.
    return securely([&] {
        return removeRecords(
            {{QStringLiteral("url"), m_cipher->encryptString(scope.rootUrl.toString(QUrl::FullyEncoded))},
             {QStringLiteral("realm"), m_cipher->encryptString(scope.realm)},
             {QStringLiteral("proxy"), scope.proxy ? 1 : 0}});
    });
}
