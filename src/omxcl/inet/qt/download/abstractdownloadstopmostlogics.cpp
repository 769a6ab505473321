#include "inet/qt/download/abstractdownloadstopmostlogics.h"

AbstractDownloadsTopmostLogics::AbstractDownloadsTopmostLogics(QObject* parent) : QObject(parent) {}

AbstractDownloadsTopmostLogics::~AbstractDownloadsTopmostLogics() = default;
