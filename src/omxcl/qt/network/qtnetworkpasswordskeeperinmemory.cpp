/*
 * Holds credentials in a hash keyed by scope and answers lookups from it. save and remove call the
 * virtual saveRemembered and removeRemembered, which do nothing here, so a subclass can add
 * storage. authChanged is emitted only when the hash really changed.
 */
#include "qt/network/qtnetworkpasswordskeeperinmemory.h"

QtNetworkPasswordsKeeperInMemory::QtNetworkPasswordsKeeperInMemory(QObject* parent)
    : QtAbstractNetworkPasswordsKeeper(parent)
{
}

QtNetworkAuthRecord QtNetworkPasswordsKeeperInMemory::auth(const QtNetworkAuthScope& scope, bool anyRealm)
{
    if (!anyRealm)
        return m_records.value(scope);
    // The realm does not matter here: the first entry with the same proxy and root URL wins, and a
    // hash has no fixed order among several matches.
    for (auto it = m_records.cbegin(); it != m_records.cend(); ++it) {
        if (it.key().proxy == scope.proxy && it.key().rootUrl == scope.rootUrl)
            return it.value();
    }
    return QtNetworkAuthRecord();
}

QHash<QtNetworkAuthScope, QtNetworkAuthRecord> QtNetworkPasswordsKeeperInMemory::allAuths()
{
    return m_records;
}

void QtNetworkPasswordsKeeperInMemory::save(QtNetworkAuthScope scope, QtNetworkAuthRecord record, bool remember)
{
    if (record.isEmpty())
        return;
    // Saving an equal record again ends here, before the signal.
    auto it = m_records.constFind(scope);
    if (it != m_records.cend() && it.value() == record)
        return;
    m_records.insert(scope, record);
    if (remember)
        saveRemembered(scope, record);
    emit authChanged(scope);
}

void QtNetworkPasswordsKeeperInMemory::saveRemembered(QtNetworkAuthScope, QtNetworkAuthRecord) {}

void QtNetworkPasswordsKeeperInMemory::remove(QtNetworkAuthScope scope)
{
    // Storage too, even when memory held nothing: a row may be one that did not read.
    removeRemembered(scope);
    if (m_records.remove(scope))
        emit authChanged(scope);
}

void QtNetworkPasswordsKeeperInMemory::removeRemembered(QtNetworkAuthScope) {}
