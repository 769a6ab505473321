/*
 * Answers questions about free bytes with the number a test has set, or with the real one, and
 * counts them.
 */
#include "fixedspacemanager.h"

FixedSpaceManager::FixedSpaceManager() : AbstractDownloadsStoragesAvailableSpaceManager({}, {}, {}, {}, {}) {}

qint64 FixedSpaceManager::bytesAvailable(const QString& path) const
{
    ++questions;
    // Read once, so the value compared is also the value returned even if another thread changes
    // it meanwhile.
    const qint64 fixed = available.load();
    return fixed == kReal ? AbstractDownloadsStoragesAvailableSpaceManager::bytesAvailable(path) : fixed;
}
