#include "appuipluginsmanager.h"

AppUiPluginsManager::AppUiPluginsManager(QObject* parent) : QObject(parent) {}

AppUiPluginsManager::~AppUiPluginsManager() = default;
