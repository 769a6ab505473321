#pragma once

#include "appnetworkcore.h"
#include "enginehostrun.h"
#include "inet/qt/download/abstractnewdownloadsrequestskeeper.h"
#include "local/modules/appabstractuibackendmodule.h"
#include "local/modules/appabstractuidirectlyconnectedfrontendmodule.h"

#include <QSharedPointer>
#include <memory>

// A started engine with the build's module libraries (local files and web by
// default), "UiBackend" initialised over it and the directly connected
// "UiFrontend" made, left for the test to initialise; with trackersJoinedLater
// the backend's trackers wait for the frontend, as in the all-in-one start.
struct UiModulesEngineRig
{
    explicit UiModulesEngineRig(const QStringList& modules = {"downloadslocal", "downloadsweb"},
                                bool trackersJoinedLater = false)
    {
        services.storeInDataFolder();
        host = makeEngineHost(engineOptions(home, home.modulesFolder(modules)));
        if (!host || !host->startEngine())
            return;
        backend = QSharedPointer<AppAbstractUiBackendModule>::create(host->coreHelper(), host->networkCore(),
                                                                     host->downloadsModules(), host->dmCore());
        backend->setTrackersJoinedLater(trackersJoinedLater);
        backend->initialize(true);
        frontend = QSharedPointer<AppAbstractUiDirectlyConnectedFrontendModule>::create(
            host->coreHelper(), host->networkCore(), host->dmCore(), backend,
            AppUiIncomingDownloads{QSharedPointer<AbstractNewDownloadsRequestsKeeper>::create(),
                                   host->networkCore()->m_nextDownloadId});
        started = true;
    }
    ~UiModulesEngineRig()
    {
        frontend.reset();
        if (backend)
            backend->initialize(false);
        backend.reset();
        if (host) {
            host->stopEngine();
            host->shutdown();
        }
    }

    EngineHome home;
    LoopbackServicesAddress services;
    std::unique_ptr<AppEngineHost> host;
    QSharedPointer<AppAbstractUiBackendModule> backend;
    QSharedPointer<AppAbstractUiDirectlyConnectedFrontendModule> frontend;
    bool started = false;
};
