/*
 * Fills the inherited m_records from the table once, at construction, and from then on passes
 * remembered credentials through to the table. Nothing is read back later.
 */
#include "qt/db/network/qtnetworkpasswordskeeperinsql.h"

#include "qtapplogstream.h"

QtNetworkPasswordsKeeperInSql::QtNetworkPasswordsKeeperInSql(QSharedPointer<AbstractSqlDatabaseManager> database,
                                                             QSharedPointer<const BlowfishCipher> cipher,
                                                             QObject* parent)
    : QtNetworkPasswordsKeeperInMemory(parent), m_table(std::move(database), std::move(cipher))
{
    int skipped = 0;
    // Rows that fail to decipher are left out here but stay in the table; only their number is
    // logged.
    m_records = m_table.readAll(&skipped);
    if (skipped > 0)
        OMX_LOG_DEFAULT << "[QtNetworkPasswordsKeeperInSql]: skipped " << skipped
                        << " stored credentials that do not decipher with the current key";
}

void QtNetworkPasswordsKeeperInSql::saveRemembered(QtNetworkAuthScope scope, QtNetworkAuthRecord record)
{
    // Writes the table alone; m_records is not touched here, nor in removeRemembered().
    m_table.save(scope, record);
}

void QtNetworkPasswordsKeeperInSql::removeRemembered(QtNetworkAuthScope scope)
{
    m_table.remove(scope);
}
