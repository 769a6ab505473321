#pragma once

#include <QSharedPointer>

#include "qtlxipccompositepart.h"

class AppRcMsLxIpcClientsGeneral;
class AppRcMsLxIpcControl;
class AppRcMsLxIpcIdentityGen;
class AppRcMsLxIpcServersGeneral;
class AppRemoteControlCoreModule;

// The root part of the master-server connection: the parts of one role, no
// gates, routed by "name".
class AppRcMasterServerClientLxIpcProcessor : public QtLxIpcCompositePart
{
    Q_OBJECT
public:
    // A null core module leaves the parts without identity, proxies or sockets.
    AppRcMasterServerClientLxIpcProcessor(bool serverRole, QSharedPointer<AppRemoteControlCoreModule> coreModule,
                                          QObject* parent = nullptr);
    ~AppRcMasterServerClientLxIpcProcessor() override;

    QSharedPointer<AppRcMsLxIpcIdentityGen> identityGen;
    QSharedPointer<AppRcMsLxIpcControl> control;
    QSharedPointer<AppRcMsLxIpcServersGeneral> servers;
    QSharedPointer<AppRcMsLxIpcClientsGeneral> clients;
};
