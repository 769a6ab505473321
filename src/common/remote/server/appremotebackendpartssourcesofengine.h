#pragma once

#include "appremotebackendpartssources.h"

class AppAbstractUiBackendModule;
class AppNetworkCore;
class CommonAppCoreHelper;
class DmCoreModule;

// What the program's modules give the engine's parts; any may be null while
// the start-up has not built it.
AppRemoteBackendPartsSources remotePartsSourcesOf(const CommonAppCoreHelper* coreHelper, const DmCoreModule* engine,
                                                  const AppAbstractUiBackendModule* uiBackend,
                                                  const AppNetworkCore* networkCore = nullptr);
