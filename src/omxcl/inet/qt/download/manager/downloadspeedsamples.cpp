/*
 * Turns reported speeds into one peak per interval and answers averages and maxima over the newest
 * peaks. addSample() raises the peak of the open interval until a value arrives at or after its
 * end; that value stores the peak and opens the next interval. The queries see stored peaks only,
 * not the open one.
 */
#include "inet/qt/download/manager/downloadspeedsamples.h"

#include <algorithm>
#include <cmath>
#include <ctime>

DownloadSpeedSamples::DownloadSpeedSamples(quint64 maxSamples, int interval)
    : m_maxSamples(maxSamples), m_interval(interval)
{
    m_samples.reserve(maxSamples);
}

void DownloadSpeedSamples::addSample(qint64 value)
{
    addSample(value, qint64(std::time(nullptr)));
}

void DownloadSpeedSamples::addSample(qint64 value, qint64 now)
{
    if (m_intervalStart > now)
        reset();
    if (m_intervalStart == 0) {
        m_intervalStart = now;
        m_intervalMax = value;
        return;
    }
    // With an interval of 5, values 7 at 100, 9 at 103 and 4 at 105 store 9 and open an interval
    // at 105 with 4.
    if (double(now) - double(m_intervalStart) < double(m_interval)) {
        m_intervalMax = std::max(m_intervalMax, value);
        return;
    }
    if (m_maxSamples == 0) {
        // nothing is kept
    } else if (m_samples.size() >= m_maxSamples) {
        std::rotate(m_samples.begin(), m_samples.begin() + 1, m_samples.end());
        m_samples.back() = m_intervalMax;
    } else {
        m_samples.push_back(m_intervalMax);
    }
    m_intervalStart = now;
    m_intervalMax = value;
}

qint64 DownloadSpeedSamples::averageOfLast(quint64 n) const
{
    const quint64 count = m_samples.size();
    if (count == 0)
        return 0;
    // For samples 1, 2, 3, 4 and n = 2, m is 2 and taken is 3, so the mean of 4, 3 and 2 gives 3.
    const quint64 m = (n == 0 || n >= count) ? count : n;
    // The newest sample and the m before it, as far as they exist.
    const quint64 taken = std::min(count, m + 1);
    double mean = 0;
    quint64 k = 0;
    for (auto it = m_samples.rbegin(); k < taken; ++it) {
        ++k;
        mean += (double(*it) - mean) / double(k);
    }
    return qint64(std::llround(mean));
}

qint64 DownloadSpeedSamples::maxOfLast(quint64 n) const
{
    if (m_samples.empty())
        return 0;
    const quint64 taken = (n == 0 || n > m_samples.size()) ? m_samples.size() : n;
    return *std::max_element(m_samples.end() - qint64(taken), m_samples.end());
}

void DownloadSpeedSamples::reset()
{
    m_intervalStart = 0;
    m_intervalMax = 0;
    m_samples.clear();
}

void DownloadSpeedSamples::setMaxSamples(quint64 n)
{
    if (n < 2 || n == m_maxSamples)
        return;
    if (n < m_maxSamples) {
        if (m_samples.size() > n)
            m_samples.resize(n);
    } else {
        m_samples.reserve(n);
    }
    m_maxSamples = n;
}
