#pragma once

#include "inet/qt/download/manager/abstractdownloadlivestate.h"
#include "inet/qt/download/manager/abstractdownloadlockoperationinfo.h"

#include <QMetaType>
#include <QString>

// What the engine knows of a download while it runs; never stored.
struct AbstractDownloadRunTimeInfo
{
    using LiveInfo = AbstractDownloadLiveState;

    // Bits of `flags` read by the downloads manager core; the other bits belong to their writers.
    enum Flag : quint64 {
        FlagMissingFiles = 0x4,
        FlagAutoStartAllowed = 0x200,
        FlagAnimated = 0x2000,
    };

    AbstractDownloadLiveState live;
    quint64 flags = 0;
    QString lockReason;
    AbstractDownloadLockOperationInfo lockOperation;
    qint64 allFilesTypes = 0;
    int forbidAutoRetryCount = 0;
    int storageId = -1; // storage ids start at 0

    bool differsFrom(const AbstractDownloadRunTimeInfo& other) const;
};

Q_DECLARE_METATYPE(AbstractDownloadRunTimeInfo)
