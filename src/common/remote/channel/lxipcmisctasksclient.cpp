/*
 * Sends one request hash through sendLx per call of activateMainWindow, and ignores whatever
 * arrives in processLx.
 */
#include "lxipcmisctasksclient.h"

LxIpcMiscTasksClient::LxIpcMiscTasksClient(QObject* parent) : QtAbstractLxIpcPart(parent) {}

void LxIpcMiscTasksClient::processLx(QVariantHash)
{
}

void LxIpcMiscTasksClient::activateMainWindow()
{
    emit sendLx({{QStringLiteral("name"), name()}, {QStringLiteral("reason"), QStringLiteral("activateMainWindow")}});
}
