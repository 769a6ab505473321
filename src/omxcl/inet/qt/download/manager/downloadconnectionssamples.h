#pragma once

#include <QtGlobal>
#include <vector>

// The per-second peaks of one running download's connection count.
struct DownloadConnectionsSamples
{
    explicit DownloadConnectionsSamples(quint64 maxSamples = 0);

    // One reading of `count` at wall-clock second `now`.
    void add(int count, qint64 now);
    // The largest closed peak; 0 while none has closed.
    int maxClosed() const;

    quint64 maxSamples = 0;
    int sampleSeconds = 1;
    qint64 sampleStart = 0;
    int sampleMax = 0;
    std::vector<int> samples;
};
