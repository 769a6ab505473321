/*
 * Provides construction and destruction; derived classes keep the module objects and their uids.
 */
#include "settings/abstractuidownloadsmodules.h"

AbstractUiDownloadsModules::AbstractUiDownloadsModules(QObject* parent) : QObject(parent) {}

AbstractUiDownloadsModules::~AbstractUiDownloadsModules() = default;
