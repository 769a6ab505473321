#pragma once

#include <QHash>
#include <QSharedPointer>
#include <QString>

#include "qt/db/sqleasytablemanager.h"

class BlowfishCipher;

// The table "rcPasswords": a saved password per remote id. Both are stored
// enciphered; the cipher is deterministic, so the enciphered id is the key.
class AppRcPasswordsSqlTable : public SqlEasyTableManager<AppRcPasswordsSqlTable>
{
public:
    AppRcPasswordsSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database,
                           QSharedPointer<BlowfishCipher> cipher);

    static QString sqlTableName();
    static Columns sqlTableColumns();

    QHash<QString, QString> readAll();
    bool rememberPassword(const QString& remoteId, const QString& password);
    bool removePassword(const QString& remoteId);

private:
    QSharedPointer<BlowfishCipher> m_cipher;
};
