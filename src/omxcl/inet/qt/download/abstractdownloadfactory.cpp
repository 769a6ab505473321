/*
 * Passes the parent to QObject, which deletes the factory with it.
 */
#include "inet/qt/download/abstractdownloadfactory.h"

AbstractDownloadFactory::AbstractDownloadFactory(QObject* parent) : QObject(parent)
{
}

AbstractDownloadFactory::~AbstractDownloadFactory() = default;
