/*
 * Defines only construction and destruction; loading and signature checks are the subclasses'
 * work.
 */
#include "appabstractpluginmanager.h"

AppAbstractPluginManager::AppAbstractPluginManager(QObject* parent) : QObject(parent) {}
AppAbstractPluginManager::~AppAbstractPluginManager() = default;
