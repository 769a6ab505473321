/*
 * Detects changes in a lock operation and recognises an untouched one through field lists kept by
 * hand, so a new field belongs in both.
 */
#include "inet/qt/download/manager/abstractdownloadlockoperationinfo.h"

bool AbstractDownloadLockOperationInfo::differsFrom(const AbstractDownloadLockOperationInfo& other) const
{
    return running != other.running || currentProgress != other.currentProgress
        || totalProgress != other.totalProgress || !error.isSameError(other.error) || errorTime != other.errorTime;
}

bool AbstractDownloadLockOperationInfo::isDefault() const
{
    // A total of 0 is not the default; a new record has -1.
    return !running && currentProgress == 0 && totalProgress == -1 && error.code == 0 && error.category.empty()
        && error.source.empty() && error.description.empty() && errorTime.isNull();
}
