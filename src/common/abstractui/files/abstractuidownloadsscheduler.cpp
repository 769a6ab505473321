/*
 * Defines just the constructor and destructor; the scheduling is left to subclasses.
 */
#include "files/abstractuidownloadsscheduler.h"

AbstractUiDownloadsScheduler::AbstractUiDownloadsScheduler(QObject* parent) : QObject(parent) {}

AbstractUiDownloadsScheduler::~AbstractUiDownloadsScheduler() = default;
