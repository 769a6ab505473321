#include "appabstractpluginsmanager.h"

AppAbstractPluginsManager::AppAbstractPluginsManager(QObject* parent) : QObject(parent) {}
AppAbstractPluginsManager::~AppAbstractPluginsManager() = default;
