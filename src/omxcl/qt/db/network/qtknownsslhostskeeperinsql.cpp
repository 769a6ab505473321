/*
 * Tells from memory whether a host and port go with the key accepted for them earlier. The table
 * is read whole at construction; later changes go to the map first and then to the table.
 */
#include "qt/db/network/qtknownsslhostskeeperinsql.h"

#include "qtapplogstream.h"

QtKnownSslHostsKeeperInSql::QtKnownSslHostsKeeperInSql(QSharedPointer<AbstractSqlDatabaseManager> database,
                                                       QObject* parent)
    : QtAbstractKnownSslHostsKeeper(parent), m_table(std::move(database))
{
    bool allValid = true;
    m_hosts = m_table.readAll(&allValid);
    if (!allValid)
        OMX_LOG_DEFAULT << "[QtKnownSslHostsKeeperInSql]: skipped stored rows without host or key, "
                           "or with a port or algorithm that is no number";
}

bool QtKnownSslHostsKeeperInSql::isKnownHost(const QtSslHost& host)
{
    auto it = m_hosts.constFind(host.hp);
    // A known host that shows a different key counts as unknown.
    return it != m_hosts.cend() && it.value() == host.key;
}

void QtKnownSslHostsKeeperInSql::addHost(QtSslHost host)
{
    // readAll() would skip such a row at the next start, so it is not taken in at all.
    if (host.hp.host.isEmpty() || host.key.empty())
        return;
    m_hosts.insert(host.hp, host.key);
    m_table.save(host.hp, host.key);
}

void QtKnownSslHostsKeeperInSql::removeHost(QtSslHost host)
{
    if (!m_hosts.remove(host.hp))
        return;
    m_table.remove(host.hp);
}
