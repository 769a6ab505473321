/*
 * Supplies the construction and destruction shared by the implementations of the tags manager.
 */
#include "tags/abstractuidownloadstagsmanager.h"

AbstractUiDownloadsTagsManager::AbstractUiDownloadsTagsManager(QObject* parent) : QObject(parent) {}

AbstractUiDownloadsTagsManager::~AbstractUiDownloadsTagsManager() = default;
