/*
 * Completes the load manager for an engine in the same process. A password passed to authorize is
 * dropped, neither checked nor stored, as there is no login.
 */
#include "frontend/appabstractuidirectlyconnectedfrontendasyncloadmanager.h"

AppAbstractUiDirectlyConnectedFrontendAsyncLoadManager::AppAbstractUiDirectlyConnectedFrontendAsyncLoadManager(
    QObject* parent)
    : AppAbstractUiFrontendAsyncLoadManager(parent)
{
}

AppAbstractUiDirectlyConnectedFrontendAsyncLoadManager::~AppAbstractUiDirectlyConnectedFrontendAsyncLoadManager() =
    default;

void AppAbstractUiDirectlyConnectedFrontendAsyncLoadManager::authorize(QString password, bool savePassword)
{
    Q_UNUSED(password);
    Q_UNUSED(savePassword);
}
