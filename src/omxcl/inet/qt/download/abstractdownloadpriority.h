#pragma once

#include <QMetaType>

// The priority of a download or of one of its files; 0 leaves a file out.
enum AbstractDownloadPriority {
    DownloadPriorityUnknown = -1,
    DownloadPriorityDoNotDownload = 0,
    DownloadPriorityLow = 9,
    DownloadPriorityNormal = 10,
    DownloadPriorityHigh = 20,
};

Q_DECLARE_METATYPE(AbstractDownloadPriority)
