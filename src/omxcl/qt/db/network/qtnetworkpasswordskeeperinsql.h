#pragma once

#include "qt/db/network/qtnetworkpasswordssqltable.h"
#include "qt/network/qtnetworkpasswordskeeperinmemory.h"

class BlowfishCipher;

// Credentials in memory, and the remembered ones also in "networkPasswords",
// enciphered with the stored-passwords cipher, so that they survive restarts.
// Lives in the thread of the database connection it is given.
class QtNetworkPasswordsKeeperInSql : public QtNetworkPasswordsKeeperInMemory
{
    Q_OBJECT
public:
    QtNetworkPasswordsKeeperInSql(QSharedPointer<AbstractSqlDatabaseManager> database,
                                  QSharedPointer<const BlowfishCipher> cipher, QObject* parent = nullptr);

public slots:
    void saveRemembered(QtNetworkAuthScope scope, QtNetworkAuthRecord record) override;
    void removeRemembered(QtNetworkAuthScope scope) override;

private:
    QtNetworkPasswordsSqlTable m_table;
};
