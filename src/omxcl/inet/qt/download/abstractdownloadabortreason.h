#pragma once

#include <QMetaType>

// Why adding a download was aborted; the user interface shows the same numbers.
enum AbstractDownloadAbortReason {
    AbortedByUnknown = 0,
    AbortedByUser = 1,
    AbortedByAlreadyExists = 2,
};

Q_DECLARE_METATYPE(AbstractDownloadAbortReason)
