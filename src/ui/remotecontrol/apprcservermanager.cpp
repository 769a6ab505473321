/*
 * Constructs the base with its parent passed to QObject; the destructor is defaulted.
 */
#include "apprcservermanager.h"

AppRcServerManager::AppRcServerManager(QObject* parent) : QObject(parent) {}

AppRcServerManager::~AppRcServerManager() = default;
