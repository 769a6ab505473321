/*
 * Turns a client's "activateMainWindow" message into a local signal; messages with another reason
 * are ignored.
 */
#include "lxipcfrontendmisctasksserver.h"

LxIpcFrontendMiscTasksServer::LxIpcFrontendMiscTasksServer(QObject* parent) : QtAbstractLxIpcPart(parent) {}

void LxIpcFrontendMiscTasksServer::processLx(QVariantHash message)
{
    if (message.value("reason").toString() == QLatin1String("activateMainWindow"))
        emit activateMainWindow();
}
