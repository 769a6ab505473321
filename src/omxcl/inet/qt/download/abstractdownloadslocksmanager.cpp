/*
 * Gives releaseNonConfirmedLocks a default that does nothing; a manager that stores locks has to
 * override it.
 */
#include "inet/qt/download/abstractdownloadslocksmanager.h"

AbstractDownloadsLocksManager::AbstractDownloadsLocksManager(QObject* parent) : QObject(parent) {}

AbstractDownloadsLocksManager::~AbstractDownloadsLocksManager() = default;

void AbstractDownloadsLocksManager::releaseNonConfirmedLocks(const QString& reason)
{
    Q_UNUSED(reason)
}
