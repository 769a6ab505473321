#pragma once

#include <QHash>
#include "app/qt/qtnetworkauthrecord.h"
#include "app/qt/qtnetworkauthscope.h"
#include "qt/db/sqleasytablemanager.h"

class BlowfishCipher;

// The table "networkPasswords": remembered credentials, every text enciphered.
// Equal texts give equal bytes, so the enciphered URL and realm serve as keys.
class QtNetworkPasswordsSqlTable : public SqlEasyTableManager<QtNetworkPasswordsSqlTable>
{
public:
    QtNetworkPasswordsSqlTable(QSharedPointer<AbstractSqlDatabaseManager> database,
                               QSharedPointer<const BlowfishCipher> cipher);

    static QString sqlTableName();
    static Columns sqlTableColumns();

    // Rows that do not decipher with this cipher are skipped and counted.
    QHash<QtNetworkAuthScope, QtNetworkAuthRecord> readAll(int* skippedRows = nullptr);
    // Both zero the bytes of the row they replace or delete (secure_delete),
    // so no old password stays in the file's free pages.
    bool save(const QtNetworkAuthScope& scope, const QtNetworkAuthRecord& record);
    bool remove(const QtNetworkAuthScope& scope);

private:
    template <class Write>
    bool securely(Write write);

    QSharedPointer<const BlowfishCipher> m_cipher;
};
