/*
 * Joins the client and server halves of remote control under one QML object and mirrors this
 * instance's id. The client's connect and disconnect requests are passed on as this object's own
 * signals. The id is copied from a weakly held keeper at construction and again whenever the
 * keeper reports a change.
 */
#include "remote/cppqmlapprc.h"

#include "app/qt/qtqobjectstracker.h"
#include "apprcpeeridentitykeeper.h"
#include "remote/cppqmlapprcclient.h"
#include "remote/cppqmlapprcserver.h"
#include "remote/remotecontrol.h"

#include <QQmlEngine>

void CppQmlAppRc::registerQmlTypes()
{
    // Registered for its enums alone; creating one in QML fails with this message.
    qmlRegisterUncreatableMetaObject(RemoteControl::staticMetaObject, "org.veltrane.vlt.remotecontrol", 1, 0,
                                     "RemoteControl", QStringLiteral("Error: only enums"));
    qRegisterMetaType<RemoteControl::ServerStatus>("RemoteControl::ServerStatus");
    qRegisterMetaType<RemoteControl::ReachabilityStatus>("RemoteControl::ReachabilityStatus");
}

CppQmlAppRc::CppQmlAppRc(const Sources& sources, QObject* parent)
    : QObject(parent), m_identityKeeper(sources.identityKeeper)
{
    registerQmlTypes();
    m_client = trackQObject(
        new CppQmlAppRcClient(sources.qsettings, sources.remoteAppClient, this));
    m_server = trackQObject(new CppQmlAppRcServer(sources.serverManager, this));
    // Signal to signal: listeners need to know only this object.
    connect(m_client, &CppQmlAppRcClient::connectToRemoteAppRequested, this,
            &CppQmlAppRc::connectToRemoteAppRequested);
    connect(m_client, &CppQmlAppRcClient::disconnectFromRemoteAppRequested, this,
            &CppQmlAppRc::disconnectFromRemoteAppRequested);

    if (const auto keeper = m_identityKeeper.toStrongRef()) {
        connect(keeper.get(), &AppRcPeerIdentityKeeper::identityChanged, this, &CppQmlAppRc::onIdentityChanged);
        // Reads the id already present, which no later signal would announce.
        onIdentityChanged();
    }
}

QObject* CppQmlAppRc::server() const
{
    return m_server;
}

void CppQmlAppRc::setServerManager(QWeakPointer<AppRcServerManager> manager)
{
    // Changes the manager inside the existing server object, so the CONSTANT server property stays
    // valid.
    m_server->setManager(std::move(manager));
}

QObject* CppQmlAppRc::client() const
{
    return m_client;
}

void CppQmlAppRc::onIdentityChanged()
{
    const auto keeper = m_identityKeeper.toStrongRef();
    // If the keeper is gone, the last known id stays.
    if (!keeper)
        return;
    const QString id = keeper->id();
    if (id == m_id)
        return;
    // Stored before the signal, so bindings read the new id.
    m_id = id;
    emit idChanged();
}
