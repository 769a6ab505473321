#pragma once

#include <QtGlobal>
#include <vector>

// A short history of speeds: one sample per finished interval, the largest
// value reported during it, oldest first. No lock: its owner guards it.
class DownloadSpeedSamples
{
public:
    DownloadSpeedSamples(quint64 maxSamples, int interval);

    // At the current wall-clock second.
    void addSample(qint64 value);
    // At `now`, whole seconds since the epoch; a clock that went back starts over.
    void addSample(qint64 value, qint64 now);

    // The mean of the newest n+1 samples for 0 < n < size(), else of all.
    qint64 averageOfLast(quint64 n) const;
    // The largest of the newest n samples, all when n is 0 or larger than size().
    qint64 maxOfLast(quint64 n) const;
    bool isEmpty() const { return m_samples.empty(); }
    quint64 size() const { return m_samples.size(); }
    void reset();
    // Below 2 ignored; a smaller maximum keeps the oldest n samples but never
    // pads a shorter history with zeros, which would read as a slow download.
    void setMaxSamples(quint64 n);

    quint64 maxSamples() const { return m_maxSamples; }
    int interval() const { return m_interval; }
    // 0 before the first value.
    qint64 intervalStart() const { return m_intervalStart; }
    qint64 intervalMax() const { return m_intervalMax; }
    const std::vector<qint64>& samples() const { return m_samples; }

private:
    quint64 m_maxSamples;
    int m_interval;
    qint64 m_intervalStart = 0;
    qint64 m_intervalMax = 0;
    std::vector<qint64> m_samples;
};
