/*
 * Constructs the manager with its parent passed to QObject; the destructor is defaulted.
 */
#include "apprcclientmanager.h"

AppRcClientManager::AppRcClientManager(QObject* parent) : QObject(parent) {}

AppRcClientManager::~AppRcClientManager() = default;
