/*
 * Creates the login tables if they are absent and reads the site logins into a list, decoding each
 * password on the way. The constructor runs the CREATE statements first, so credentials() can also
 * select from a database that never had the table.
 */
#include "authcredentialsprovider.h"

#include <QSqlRecord>

#include "dbprovider.h"

AuthCredentialsProvider::AuthCredentialsProvider(DBProvider* provider) : m_provider(provider)
{
    m_provider
        ->createQuery(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (host TEXT NOT NULL, realm TEXT, username TEXT, "
                                     "password TEXT, PRIMARY KEY (host, realm))")
                          .arg(QStringLiteral("auth_credentials")))
        .exec();
    m_provider
        ->createQuery(
            QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (downloadId INTEGER PRIMARY KEY, username TEXT, password TEXT)")
                .arg(QStringLiteral("auth_credentials_downloads")))
        .exec();
}

// A failed query gives an empty list, just as an empty table does.
QList<AuthCredential> AuthCredentialsProvider::credentials()
{
    QList<AuthCredential> result;
    QSqlQuery query = m_provider->createQuery(QStringLiteral("SELECT * FROM %1").arg(QStringLiteral("auth_credentials")));
    if (!query.exec())
        return result;
    const QSqlRecord record = query.record();
    // Captures query by reference, so each call reads the row that next() last moved to.
    const auto column = [&](const char* name) {
        const int index = record.indexOf(QLatin1String(name));
        return index < 0 ? QVariant() : query.value(index);
    };
    while (query.next()) {
        AuthCredential credential;
        credential.host = column("host").toString();
        credential.realm = column("realm").toString();
        credential.username = column("username").toString();
        // Base64 wraps the UTF-8 bytes of the password: a stored "YWJj" becomes "abc".
        credential.password = QString::fromUtf8(QByteArray::fromBase64(column("password").toString().toLatin1()));
        if (!credential.username.isEmpty() || !credential.password.isEmpty())
            result.append(credential);
    }
    return result;
}
