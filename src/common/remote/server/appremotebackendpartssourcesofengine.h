#pragma once

#include "appremotebackendpartssources.h"

#include <QSharedPointer>

class AbstractDownloadsModules;
class AppAbstractUiBackendModule;
class AppNetworkCore;
class CommonAppCoreHelper;
class DmCoreModule;
class IncomingDownloadsModule;

// What the program's modules give the engine's parts; any may be null while
// the start-up has not built it. Without an incoming-downloads module one is
// made over the network core's shared request-id counter.
AppRemoteBackendPartsSources remotePartsSourcesOf(const CommonAppCoreHelper* coreHelper, const DmCoreModule* engine,
                                                  const AppAbstractUiBackendModule* uiBackend,
                                                  const AppNetworkCore* networkCore = nullptr,
                                                  QSharedPointer<AbstractDownloadsModules> downloadsModules = {},
                                                  QSharedPointer<IncomingDownloadsModule> incomingDownloads = {});
