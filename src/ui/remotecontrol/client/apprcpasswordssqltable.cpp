/*
 * Keeps the saved passwords in a table whose two columns are enciphered before they reach the
 * database and deciphered when read. Reading, saving and removing share one cipher, which must
 * stay the same for the life of the rows, or a stored id is no longer found. Without a cipher
 * nothing is read or written: the result is an empty hash or false.
 */
#include "apprcpasswordssqltable.h"

#include "qt/db/blowfishcipher.h"

#include <QSqlError>

namespace {

const QString RcPasswordsId = QStringLiteral("id");
const QString RcPasswordsPassword = QStringLiteral("password");

} // namespace

AppRcPasswordsSqlTable::AppRcPasswordsSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database,
                                               QSharedPointer<BlowfishCipher> cipher)
    : SqlEasyTableManager<AppRcPasswordsSqlTable>(std::move(database)), m_cipher(std::move(cipher))
{
}

QString AppRcPasswordsSqlTable::sqlTableName()
{
    return QStringLiteral("rcPasswords");
}

SqlTableManager::Columns AppRcPasswordsSqlTable::sqlTableColumns()
{
    return {{RcPasswordsId, QStringLiteral("BLOB"), true}, {RcPasswordsPassword, QStringLiteral("BLOB"), false}};
}

QHash<QString, QString> AppRcPasswordsSqlTable::readAll()
{
    QHash<QString, QString> passwords;
    auto result = select(QStringLiteral("*"));
    if (!result.ok || !m_cipher)
        return passwords;
    // The columns are looked up by name because "*" leaves their order to the table.
    const int idColumn = result.record.indexOf(RcPasswordsId);
    const int passwordColumn = result.record.indexOf(RcPasswordsPassword);
    if (idColumn < 0 || passwordColumn < 0)
        return passwords;
    while (result.query.next()) {
        // Should two rows decipher to the same id, the later one wins.
        passwords.insert(m_cipher->decryptToString(result.query.value(idColumn).toByteArray()),
                         m_cipher->decryptToString(result.query.value(passwordColumn).toByteArray()));
    }
    return passwords;
}

bool AppRcPasswordsSqlTable::rememberPassword(const QString& remoteId, const QString& password)
{
    if (!m_cipher)
        return false;
    return replaceRecord({{RcPasswordsId, m_cipher->encryptString(remoteId)},
                          {RcPasswordsPassword, m_cipher->encryptString(password)}});
}

bool AppRcPasswordsSqlTable::removePassword(const QString& remoteId)
{
    if (!m_cipher)
        return false;
    // The row is found by enciphering the id again, which works only because equal ids give equal
    // bytes.
    return removeRecords({{RcPasswordsId, m_cipher->encryptString(remoteId)}});
}
