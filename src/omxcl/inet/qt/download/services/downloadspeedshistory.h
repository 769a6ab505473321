#pragma once

#include "inet/qt/download/manager/downloadspeedsamples.h"

// The speed logs of one download or parent while it runs.
struct DownloadSpeedsHistory
{
    explicit DownloadSpeedsHistory(int samplesCount)
        : downloadSamples(quint64(samplesCount), 1), uploadSamples(quint64(samplesCount), 1)
    {
    }

    DownloadSpeedSamples downloadSamples;
    DownloadSpeedSamples uploadSamples;
    // Wall-clock seconds of the first non-zero download speed; 0 before.
    qint64 firstDownloadTime = 0;
};
