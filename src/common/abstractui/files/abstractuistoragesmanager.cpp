/*
 * Holds the constructor and destructor of the abstract storages interface.
 */
#include "files/abstractuistoragesmanager.h"

AbstractUiStoragesManager::AbstractUiStoragesManager(QObject* parent) : QObject(parent) {}

AbstractUiStoragesManager::~AbstractUiStoragesManager() = default;
