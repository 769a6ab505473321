/*
 * Holds only the constructor and destructor; creating downloads is left to subclasses.
 */
#include "inet/qt/download/abstractdownloadssimplefactory.h"

AbstractDownloadsSimpleFactory::AbstractDownloadsSimpleFactory(QObject* parent) : QObject(parent) {}

AbstractDownloadsSimpleFactory::~AbstractDownloadsSimpleFactory() = default;
