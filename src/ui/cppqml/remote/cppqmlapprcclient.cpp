#include "remote/cppqmlapprcclient.h"

#include "appqsettings.h"

CppQmlAppRcClient::CppQmlAppRcClient(QSharedPointer<AppQSettings> qsettings, bool active, QObject* parent)
    : QObject(parent), m_qsettings(std::move(qsettings)), m_active(active)
{
}

void CppQmlAppRcClient::connectToRemoteApp(const QString& id, bool alwaysConnectOnAppStart)
{
    if (id.isEmpty())
        return;
    if (alwaysConnectOnAppStart && m_qsettings)
        m_qsettings->setForceConnectRemoteAppId(id);
    // A link's password is stored only now that the user connects to its id.
    if (m_pendingLinkApplier)
        m_pendingLinkApplier(id);
    emit connectToRemoteAppRequested(id);
}

void CppQmlAppRcClient::disconnectFromRemoteApp()
{
    if (m_active)
        emit disconnectFromRemoteAppRequested();
}
