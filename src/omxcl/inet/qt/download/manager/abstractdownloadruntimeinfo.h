#pragma once

#include "inet/qt/download/manager/abstractdownloadlivestate.h"
#include "data/qt/qtsharedvalue.h"
#include "inet/qt/download/manager/abstractdownloadlockoperationinfo.h"

#include <QMetaType>
#include <QString>

// What the engine knows of a download while it runs; never stored.
struct AbstractDownloadRunTimeInfo
{
    using LiveInfo = AbstractDownloadLiveState;

    // Bits of `flags` read by the downloads manager core; the other bits belong to their writers.
    enum Flag : quint64 {
        // The missing-files tracker has examined the download since the engine started.
        AllFilesMissingCheckPerformed = 0x2,
        // At that examination every created file was absent.
        FlagMissingFiles = 0x4,
        MissingAllFiles = FlagMissingFiles,
        AllFilesMissing = FlagMissingFiles,
        // The live download is working on its files (merging, moving parts).
        PerformingFilesOperations = 0x100,
        FlagAutoStartAllowed = 0x200,
        FlagAnimated = 0x2000,
    };

    // Out of line: an idle download's is empty, and it is the record's larger half.
    QtSharedValue<AbstractDownloadLiveState> live;
    quint64 flags = 0;
    QString lockReason;
    // Out of line: most downloads never run a file task, and this part is the record's largest.
    QtSharedValue<AbstractDownloadLockOperationInfo> lockOperation;
    qint64 allFilesTypes = 0;
    int forbidAutoRetryCount = 0;
    int storageId = -1; // storage ids start at 0

    bool differsFrom(const AbstractDownloadRunTimeInfo& other) const;
};

Q_DECLARE_METATYPE(AbstractDownloadRunTimeInfo)
