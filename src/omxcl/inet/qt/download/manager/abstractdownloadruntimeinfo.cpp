/*
 * Tells whether two run-time records differ, leaving the lock operation to its own differsFrom()
 * so that its rule for comparing errors applies.
 */
#include "inet/qt/download/manager/abstractdownloadruntimeinfo.h"

bool AbstractDownloadRunTimeInfo::differsFrom(const AbstractDownloadRunTimeInfo& other) const
{
    return live != other.live || flags != other.flags || lockReason != other.lockReason
        || lockOperation->differsFrom(other.lockOperation) || allFilesTypes != other.allFilesTypes
        || forbidAutoRetryCount != other.forbidAutoRetryCount || storageId != other.storageId;
}
