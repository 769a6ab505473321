/*
 * Defines the abstract channel's constructor and destructor outside its header.
 */
#include "abstractjsonrequestsmanager.h"

AbstractJsonRequestsManager::AbstractJsonRequestsManager(QObject* parent) : QObject(parent) {}

AbstractJsonRequestsManager::~AbstractJsonRequestsManager() = default;
