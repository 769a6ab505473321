/*
 * Passes the parent to QObject and defines the interface's virtual destructor.
 */
#include "inet/qt/download/abstractchilddownloadsmanager.h"

AbstractChildDownloadsManager::AbstractChildDownloadsManager(QObject* parent) : QObject(parent) {}

AbstractChildDownloadsManager::~AbstractChildDownloadsManager() = default;
