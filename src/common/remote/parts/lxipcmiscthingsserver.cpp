/*
 * Turns a matching message into a signal and leaves the quitting to whoever is connected.
 */
#include "lxipcmiscthingsserver.h"

LxIpcMiscThingsServer::LxIpcMiscThingsServer(QObject* parent) : QtAbstractLxIpcPart(parent) {}

void LxIpcMiscThingsServer::processLx(QVariantHash hash)
{
    if (hash.value(QStringLiteral("reason")).toString() == QLatin1String("shutdown"))
        emit serverShutdownRequested();
}
