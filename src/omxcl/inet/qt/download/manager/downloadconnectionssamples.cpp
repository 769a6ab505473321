/*
 * Groups connection counts into intervals of sampleSeconds and keeps the peak of each closed one,
 * up to maxSamples, dropping the oldest. A sampleStart of 0 means that no interval is open.
 */
#include "inet/qt/download/manager/downloadconnectionssamples.h"

#include <algorithm>

DownloadConnectionsSamples::DownloadConnectionsSamples(quint64 maxSamples) : maxSamples(maxSamples)
{
    samples.reserve(maxSamples);
}

void DownloadConnectionsSamples::add(int count, qint64 now)
{
    if (sampleStart > now) {
        // The clock went back: what was sampled no longer spans a known time.
        sampleStart = 0;
        sampleMax = 0;
        samples.clear();
    }
    if (sampleStart == 0) {
        sampleStart = now;
        sampleMax = count;
        return;
    }
    // The reading that closes an interval opens the next: 3 and 5 at second 100, then 2 at 101,
    // store 5 and leave 2 as the open peak.
    if (now - sampleStart >= sampleSeconds) {
        if (maxSamples > 0) {
            if (samples.size() >= maxSamples) {
                std::move(samples.begin() + 1, samples.end(), samples.begin());
                samples.back() = sampleMax;
            } else {
                samples.push_back(sampleMax);
            }
        }
        sampleStart = now;
        sampleMax = count;
        return;
    }
    sampleMax = std::max(sampleMax, count);
}

int DownloadConnectionsSamples::maxClosed() const
{
    return samples.empty() ? 0 : *std::max_element(samples.cbegin(), samples.cend());
}
