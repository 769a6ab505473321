#pragma once

#include <QDateTime>
#include <QSharedPointer>
#include <functional>

#include "app/qt/qtappsystemdefaultwebbrowsermanager.h"

class AppMiscData;

// Which web browser is the user's: the one a request reported within the
// last 7 days, else the system's default browser, detected at most once per
// 31 seconds for the whole process. Values: -1 none, 0 Internet Explorer,
// 1 Firefox, 2 Chrome, 3 Safari, 4 Opera, 5 legacy Edge, 6 Edge, 7 Vivaldi,
// 8 Brave.
class AppSystemDefaultWebBrowserManager : public QtAppSystemDefaultWebBrowserManager
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    // Milliseconds of a steady clock.
    using SteadyClock = std::function<qint64()>;
    using Detector = std::function<int()>;

    static constexpr int MaxAgeDays = 7;
    static constexpr qint64 DetectionIntervalMs = 31000;

    AppSystemDefaultWebBrowserManager(QSharedPointer<AppMiscData> miscData, QObject* parent = nullptr);

    void setClock(Clock clock);

    int browser() override;

    // The process-wide detection cache. Tests inject its steady clock and
    // detector and reset it; the defaults are QDeadlineTimer's clock and
    // AppSystemDefaultWebBrowserDetector.
    static void setDetectionClock(SteadyClock clock);
    static void setDetector(Detector detector);
    static void resetDetectionCache();

public slots:
    // Callable from any thread: re-posted to the object's thread.
    void setBrowser(int browser);

private:
    static int cachedSystemBrowser();

    QSharedPointer<AppMiscData> m_miscData;
    Clock m_clock;
};
