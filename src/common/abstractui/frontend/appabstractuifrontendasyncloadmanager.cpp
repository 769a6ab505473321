/*
 * Holds the constructor and destructor of the abstract load manager, which has no state.
 */
#include "frontend/appabstractuifrontendasyncloadmanager.h"

AppAbstractUiFrontendAsyncLoadManager::AppAbstractUiFrontendAsyncLoadManager(QObject* parent) : QObject(parent) {}

AppAbstractUiFrontendAsyncLoadManager::~AppAbstractUiFrontendAsyncLoadManager() = default;
