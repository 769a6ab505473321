/*
 * Holds one id string and emits identityChanged when setId brings a different value; setting the
 * same id again is silent.
 */
#include "apprcpeeridentitykeeper.h"

AppRcPeerIdentityKeeper::AppRcPeerIdentityKeeper(QObject* parent) : QObject(parent) {}

QString AppRcPeerIdentityKeeper::id() const
{
    return m_id;
}

void AppRcPeerIdentityKeeper::setId(const QString& id)
{
    if (id == m_id)
        return;
    m_id = id;
    emit identityChanged();
}
