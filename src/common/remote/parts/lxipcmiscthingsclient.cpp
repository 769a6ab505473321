/*
 * Builds the shutdown request as a map of two texts, the part's name and the reason.
 */
#include "lxipcmiscthingsclient.h"

LxIpcMiscThingsClient::LxIpcMiscThingsClient(QObject* parent) : QtAbstractLxIpcPart(parent) {}

void LxIpcMiscThingsClient::processLx(QVariantHash)
{
}

void LxIpcMiscThingsClient::sendShutdownCommand()
{
    emit sendLx({{QStringLiteral("name"), name()}, {QStringLiteral("reason"), QStringLiteral("shutdown")}});
}
