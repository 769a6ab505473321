#include "remote/cppqmlapprcclient.h"

#include "appqsettings.h"
#include "apprcclientmanager.h"

CppQmlAppRcClient::CppQmlAppRcClient(QSharedPointer<AppQSettings> qsettings, bool active,
                                     QWeakPointer<AppRcClientManager> manager, QObject* parent)
    : QObject(parent), m_qsettings(std::move(qsettings)), m_active(active), m_manager(std::move(manager))
{
}

void CppQmlAppRcClient::connectToRemoteApp(const QString& id, bool alwaysConnectOnAppStart)
{
    if (id.isEmpty())
        return;
    if (alwaysConnectOnAppStart && m_qsettings)
        m_qsettings->setForceConnectRemoteAppId(id);
    // A link's password is stored only now that the user connects to its id.
    if (m_pendingPasswordTaker) {
        const std::optional<QString> password = m_pendingPasswordTaker(id);
        const auto manager = m_manager.toStrongRef();
        if (password && manager)
            QMetaObject::invokeMethod(
                manager.get(), [manager, id, p = *password] { manager->setRemotePassword(id, p); },
                Qt::AutoConnection);
    }
    emit connectToRemoteAppRequested(id);
}

void CppQmlAppRcClient::disconnectFromRemoteApp()
{
    if (m_active)
        emit disconnectFromRemoteAppRequested();
}
