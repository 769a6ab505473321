/*
 * Assembles the message parts of one master-server connection and registers each under its name.
 * The identity and control parts exist in both roles, while the role adds either the servers or
 * the clients part.
 */
#include "apprcmasterserverclientlxipcprocessor.h"

#include "app/qt/qtqobjectstracker.h"
#include "appremotecontrolcoremodule.h"
#include "apprcmslxipcclientsgeneral.h"
#include "apprcmslxipccontrol.h"
#include "apprcmslxipcidentitygen.h"
#include "apprcmslxipcserversgeneral.h"
#include "apprcnetworkproxysettings.h"
#include "apprcpeeridentitykeeper.h"

AppRcMasterServerClientLxIpcProcessor::AppRcMasterServerClientLxIpcProcessor(
    bool serverRole, QSharedPointer<AppRemoteControlCoreModule> coreModule, QObject* parent)
    : QtLxIpcCompositePart(nullptr, nullptr, parent)
{
    identityGen = makeTrackedQObject<AppRcMsLxIpcIdentityGen>(coreModule ? coreModule->m_identityKeeper : nullptr);
    // The text must equal the "name" the part writes into its own messages, or replies would not
    // be routed back to it.
    addPart(QStringLiteral("identityGen"), identityGen, false, false);
    control = makeTrackedQObject<AppRcMsLxIpcControl>(coreModule ? coreModule->m_proxySettings : nullptr);
    addPart(QStringLiteral("control"), control, false, false);
    // The member of the other role stays null, so users of servers or clients must know the role.
    if (serverRole) {
        servers = makeTrackedQObject<AppRcMsLxIpcServersGeneral>(coreModule);
        addPart(QStringLiteral("servers"), servers, false, false);
    } else {
        clients = makeTrackedQObject<AppRcMsLxIpcClientsGeneral>();
        addPart(QStringLiteral("clients"), clients, false, false);
    }
}

AppRcMasterServerClientLxIpcProcessor::~AppRcMasterServerClientLxIpcProcessor() = default;
