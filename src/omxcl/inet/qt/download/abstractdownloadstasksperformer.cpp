/*
 * Passes the parent on to the base and does nothing more.
 */
#include "inet/qt/download/abstractdownloadstasksperformer.h"

AbstractDownloadsTasksPerformer::AbstractDownloadsTasksPerformer(QObject* parent) : QtRunningObject(parent) {}
