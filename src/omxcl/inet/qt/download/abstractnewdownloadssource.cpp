/*
 * Plain construction and destruction of the base for sources of further downloads.
 */
#include "inet/qt/download/abstractnewdownloadssource.h"

AbstractNewDownloadsSource::AbstractNewDownloadsSource(QObject* parent) : QObject(parent) {}

AbstractNewDownloadsSource::~AbstractNewDownloadsSource() = default;
