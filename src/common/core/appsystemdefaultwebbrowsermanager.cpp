/*
 * Answers which browser is the user's from two sources. browser() prefers the value remembered in
 * misc data while it is fresh, and otherwise asks a cache shared by the whole process, which
 * detects again once its entry is too old. setBrowser() stores a reported value with the current
 * time in misc data and leaves the cache alone.
 */
#include "appsystemdefaultwebbrowsermanager.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>

#include "appmiscdata.h"
#include "appsystemdefaultwebbrowserdetector.h"

namespace {

// One cache for the process; the detection runs under the mutex, so two
// callers never detect at once and never see a half-updated cache.
struct BrowserDetectionCache
{
    QMutex mutex;
    bool detected = false;
    int browser = -1;
    qint64 detectionTimeMs = 0;
    AppSystemDefaultWebBrowserManager::SteadyClock clock;
    AppSystemDefaultWebBrowserManager::Detector detector;
};

BrowserDetectionCache& browserDetectionCache()
{
    static BrowserDetectionCache cache;
    return cache;
}

qint64 steadyNowMs()
{
    return QDeadlineTimer::current(Qt::PreciseTimer).deadline();
}

} // namespace

AppSystemDefaultWebBrowserManager::AppSystemDefaultWebBrowserManager(QSharedPointer<AppMiscData> miscData,
                                                                     QObject* parent)
    : QtAppSystemDefaultWebBrowserManager(parent), m_miscData(std::move(miscData)),
      m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
}

void AppSystemDefaultWebBrowserManager::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

void AppSystemDefaultWebBrowserManager::setDetectionClock(SteadyClock clock)
{
    auto& cache = browserDetectionCache();
    QMutexLocker locker(&cache.mutex);
    cache.clock = std::move(clock);
}

void AppSystemDefaultWebBrowserManager::setDetector(Detector detector)
{
    auto& cache = browserDetectionCache();
    QMutexLocker locker(&cache.mutex);
    cache.detector = std::move(detector);
}

// Keeps an injected clock and detector, so the next lookup detects again with them.
void AppSystemDefaultWebBrowserManager::resetDetectionCache()
{
    auto& cache = browserDetectionCache();
    QMutexLocker locker(&cache.mutex);
    cache.detected = false;
    cache.browser = -1;
    cache.detectionTimeMs = 0;
}

int AppSystemDefaultWebBrowserManager::cachedSystemBrowser()
{
    auto& cache = browserDetectionCache();
    QMutexLocker locker(&cache.mutex);
    const qint64 now = cache.clock ? cache.clock() : steadyNowMs();
    // A detection at 1000 ms is reused up to 31999 ms and repeated from 32000 ms on; a result of
    // -1 is kept just as long. The mutex is not recursive, so an injected clock or detector must
    // not call back into the cache functions.
    if (!cache.detected || now - cache.detectionTimeMs >= DetectionIntervalMs) {
        cache.browser = cache.detector ? cache.detector() : AppSystemDefaultWebBrowserDetector::detect();
        cache.detectionTimeMs = now;
        cache.detected = true;
    }
    return cache.browser;
}

int AppSystemDefaultWebBrowserManager::browser()
{
    if (m_miscData) {
        const auto [value, time] = m_miscData->lastWebBrowser();
        const QDateTime now = m_clock();
        // Whole days are counted: an age of 6 days 23 hours gives 6 and is still fresh, exactly 7
        // days is not. A time equal to now or in the future is refused.
        if (value != -1 && time.isValid() && now > time && time.msecsTo(now) / 86400000 < MaxAgeDays)
            return value;
    }
    return cachedSystemBrowser();
}

void AppSystemDefaultWebBrowserManager::setBrowser(int browser)
{
    if (thread() != QThread::currentThread()) {
        QMetaObject::invokeMethod(this, "setBrowser", Qt::QueuedConnection, Q_ARG(int, browser));
        return;
    }
    // Read before the store, because afterwards browser() could already answer with the new value.
    const int before = this->browser();
    if (m_miscData)
        m_miscData->setLastWebBrowser(browser, m_clock());
    if (before != browser)
        emit browserChanged();
}
