#include "inet/qt/download/manager/abstractdownloadlockoperationinfo.h"

bool AbstractDownloadLockOperationInfo::differsFrom(const AbstractDownloadLockOperationInfo& other) const
{
    return running != other.running || currentProgress != other.currentProgress
        || totalProgress != other.totalProgress || !error.isSameError(other.error) || errorTime != other.errorTime;
}
