#pragma once

#include "appenginefactories.h"

// The creation functions of the program's modules: each object is registered
// with the object tracker and owned by a shared pointer whose deleter suits
// the thread it lives in. The engine's own are the application core's, which
// the engine host shares.
namespace AppModuleFactories {

using AppEngineFactories::createDmCore;
using AppEngineFactories::createDownloadsModules;
using AppEngineFactories::DmCoreInputs;
using AppEngineFactories::errorsReportUrlWithQuery;
using AppEngineFactories::plain;
using AppEngineFactories::threadAware;

} // namespace AppModuleFactories
