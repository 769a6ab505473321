/*
 * Gives the base source of storage records, whose list is empty unless a subclass overrides
 * infos().
 */
#include "files/abstractuistoragesinfosmanager.h"

AbstractUiStoragesInfosManager::AbstractUiStoragesInfosManager(QObject* parent) : QObject(parent) {}

AbstractUiStoragesInfosManager::~AbstractUiStoragesInfosManager() = default;

QList<AbstractUiStoragesInfosManager::Info> AbstractUiStoragesInfosManager::infos() const
{
    return {};
}
