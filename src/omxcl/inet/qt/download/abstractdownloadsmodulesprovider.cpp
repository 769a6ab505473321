/*
 * Defines the provider interface's virtual destructor outside the header.
 */
#include "abstractdownloadsmodulesprovider.h"

#include "inet/qt/download/abstractdownloadmodule.h"

AbstractDownloadsModulesProvider::~AbstractDownloadsModulesProvider() = default;
