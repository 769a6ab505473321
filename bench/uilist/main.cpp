// Times the main window's downloads list in vlt's whole module chain over a
// prepared data folder (run.sh makes it with 100,000 stored downloads): from
// the facade's ready to the first frame that shows the list's first page,
// the frames while the keyboard scrolls it (Page Down 200 times, then End),
// and adding one download to the full list, from the add to its frame.
// Prints one "name value" line per figure.
#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <time.h>
#include <vector>

#include "shellsession.h"
#include "wwwtestserver.h"

namespace {

constexpr int PageDownPresses = 200;
constexpr int FrameWaitMs = 500;

// The list view with the most rows that has made its delegates.
QQuickItem* downloadsListIn(QQuickItem* item, QQuickItem* best = nullptr)
{
    if (!item || !item->isVisible())
        return best;
    if (item->inherits("QQuickListView") || item->inherits("QQuickTableView")) {
        const int count = item->property(item->inherits("QQuickListView") ? "count" : "rows").toInt();
        const auto* content = item->property("contentItem").value<QQuickItem*>();
        const int bestCount = best ? best->property(best->inherits("QQuickListView") ? "count" : "rows").toInt() : 0;
        if (count > bestCount && content && !content->childItems().isEmpty())
            best = item;
    }
    for (QQuickItem* child : item->childItems())
        best = downloadsListIn(child, best);
    return best;
}

// The CPU time one thread has had, readable from any thread. A virtual
// machine's kernel leaves out the time its host gave to others (steal), so this
// figure stays comparable on a busy host, where the wall clock is not.
class ThreadCpuClock
{
public:
    static ThreadCpuClock ofCurrentThread()
    {
        ThreadCpuClock clock;
        if (pthread_getcpuclockid(pthread_self(), &clock.m_id) == 0)
            clock.m_valid = true;
        return clock;
    }
    bool isValid() const { return m_valid; }
    qint64 ns() const
    {
        timespec ts{};
        if (!m_valid || clock_gettime(m_id, &ts) != 0)
            return -1;
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }

private:
    clockid_t m_id{};
    bool m_valid = false;
};

// The main thread's CPU time, sampled every millisecond against ShellSession's
// clock, so that it can be read for a moment that is known only later (the
// frontend's ready, which the tasks tracker notes).
class MainThreadCpuTimeline
{
public:
    MainThreadCpuTimeline() : m_clock(ThreadCpuClock::ofCurrentThread())
    {
        m_sampler = std::thread([this] {
            while (!m_stop.load()) {
                const qint64 cpu = m_clock.ns();
                {
                    const std::lock_guard<std::mutex> lock(m_mutex);
                    m_samples.push_back({ShellSession::clockNs(), cpu});
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~MainThreadCpuTimeline() { stop(); }
    void stop()
    {
        m_stop.store(true);
        if (m_sampler.joinable())
            m_sampler.join();
    }
    // The main thread's CPU time at `ms` on ShellSession's clock, from the last sample before it.
    qint64 cpuMsAt(qint64 ms) const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        qint64 cpu = -1;
        for (const auto& [wallNs, cpuNs] : m_samples) {
            if (wallNs / 1000000 > ms)
                break;
            cpu = cpuNs;
        }
        return cpu < 0 ? -1 : cpu / 1000000;
    }

private:
    ThreadCpuClock m_clock;
    mutable std::mutex m_mutex;
    std::vector<std::pair<qint64, qint64>> m_samples;
    std::atomic<bool> m_stop{false};
    std::thread m_sampler;
};

// Frame times of one window: when each frame was swapped, on ShellSession's clock.
// It also notes the first frame whose scene holds the downloads list's delegates:
// checked while that frame is synchronised, when the GUI thread waits for the
// render thread and the items hold what the frame shows.
class FrameClock
{
public:
    explicit FrameClock(QQuickWindow* window) : m_window(window), m_mainThreadCpu(ThreadCpuClock::ofCurrentThread())
    {
        QObject::connect(window, &QQuickWindow::beforeSynchronizing, window, [this, window] {
            if (!m_renderThreadCpu.isValid())
                m_renderThreadCpu = ThreadCpuClock::ofCurrentThread();
            if (m_firstPageMs.load() < 0 && !m_firstPageSynced)
                m_firstPageSynced = downloadsListIn(window->contentItem()) != nullptr;
        }, Qt::DirectConnection);
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] {
            const qint64 now = ShellSession::clockMs();
            if (m_firstPageSynced && m_firstPageMs.load() < 0) {
                m_firstPageMainCpuMs.store(m_mainThreadCpu.ns() / 1000000);
                m_firstPageRenderCpuMs.store(m_renderThreadCpu.ns() / 1000000);
                m_firstPageFrame.store(m_frames.load() + 1);
                m_firstPageMs.store(now);
            }
            m_lastSwapMs.store(now);
            m_frames.fetch_add(1);
        }, Qt::DirectConnection);
    }
    QQuickWindow* window() const { return m_window; }
    int frames() const { return m_frames.load(); }
    qint64 lastSwapMs() const { return m_lastSwapMs.load(); }
    // When the first frame showing the list's delegates was swapped; -1 before.
    qint64 firstPageMs() const { return m_firstPageMs.load(); }
    // The CPU time the main thread and the render thread had had at that frame's swap.
    qint64 firstPageMainCpuMs() const { return m_firstPageMainCpuMs.load(); }
    qint64 firstPageRenderCpuMs() const { return m_firstPageRenderCpuMs.load(); }
    // Which of the window's frames it was, from 1.
    int firstPageFrame() const { return m_firstPageFrame.load(); }
    // The time of the first frame swapped after `frame` frames, -1 after the limit.
    qint64 waitForFrameAfter(int frame, int timeoutMs) const
    {
        return ShellSession::waitFor([&] { return frames() > frame; }, timeoutMs) ? lastSwapMs() : -1;
    }

private:
    QQuickWindow* const m_window;
    std::atomic<int> m_frames{0};
    std::atomic<qint64> m_lastSwapMs{-1};
    std::atomic<qint64> m_firstPageMs{-1};
    std::atomic<qint64> m_firstPageMainCpuMs{-1};
    std::atomic<qint64> m_firstPageRenderCpuMs{-1};
    std::atomic<int> m_firstPageFrame{-1};
    const ThreadCpuClock m_mainThreadCpu;
    ThreadCpuClock m_renderThreadCpu; // set on the render thread before its first frame
    bool m_firstPageSynced = false; // render thread only
};

qint64 median(std::vector<qint64> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

qint64 percentile(std::vector<qint64> values, int percent)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * size_t(percent) / 100)];
}

void print(const char* name, qint64 value)
{
    std::printf("%s %lld\n", name, value);
    std::fflush(stdout);
}

// Calls back when the application's main window (an ApplicationWindow) is
// shown: the show event is sent while the window is made, before any frame.
class MainWindowShowWatcher : public QObject
{
public:
    explicit MainWindowShowWatcher(std::function<void(QQuickWindow*)> shown) : m_shown(std::move(shown))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~MainWindowShowWatcher() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->inherits("QQuickApplicationWindow"))
            m_shown(static_cast<QQuickWindow*>(watched));
        return false;
    }

private:
    std::function<void(QQuickWindow*)> m_shown;
};

// One key, and the time from it to the frame it brought.
qint64 pressAndTime(QQuickWindow* window, const FrameClock& clock, Qt::Key key)
{
    const int frame = clock.frames();
    const qint64 pressedAt = ShellSession::clockMs();
    QTest::keyClick(window, key);
    const qint64 swap = clock.waitForFrameAfter(frame, FrameWaitMs);
    return swap < 0 ? -1 : swap - pressedAt;
}

// What the first page made: items per type, shown and hidden (a hidden
// item's children count as hidden), on stderr, most first.
void printItemCounts(QQuickItem* root)
{
    QHash<QByteArray, std::pair<int, int>> counts;
    const std::function<void(QQuickItem*, bool)> walk = [&](QQuickItem* item, bool shown) {
        shown = shown && item->isVisible();
        auto& [visible, hidden] = counts[item->metaObject()->className()];
        ++(shown ? visible : hidden);
        for (QQuickItem* child : item->childItems())
            walk(child, shown);
    };
    walk(root, true);
    std::vector<std::pair<QByteArray, std::pair<int, int>>> sorted;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        sorted.push_back({it.key(), it.value()});
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return a.second.first + a.second.second > b.second.first + b.second.second;
    });
    for (const auto& [name, shownHidden] : sorted)
        std::fprintf(stderr, "items %s shown %d hidden %d\n", name.constData(), shownHidden.first, shownHidden.second);
}

} // namespace

int measure(ShellSession& session, const QString& version);

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s HOME UIVERSION\n  (HOME/data/Ombrix/Veltrane holds db.sqlite)\n", argv[0]);
        return 2;
    }
    ShellSession session(QString::fromLocal8Bit(argv[1]));
    const int code = measure(session, QString::fromLocal8Bit(argv[2]));
    // Stopping a chain of 100,000 downloads takes minutes and is not measured.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

int measure(ShellSession& session, const QString& version)
{
    const qint64 startedAt = ShellSession::clockMs();
    MainThreadCpuTimeline mainThreadCpu;
    // The window's frames are watched from the moment it is shown, which the
    // QML module does inside its start: a timer would fire only after it, and
    // the first frame may have been synchronised by then. The chain goes on
    // starting modules after it, while the window already shows the list.
    std::unique_ptr<FrameClock> watched;
    ShellSession::prepareProcess(); // the application object, which the watcher filters
    MainWindowShowWatcher showWatcher([&](QQuickWindow* shown) {
        if (!watched)
            watched = std::make_unique<FrameClock>(shown);
    });
    if (!session.start(300000)) {
        std::fprintf(stderr, "vlt's chain did not start: %s\n", qPrintable(session.errorText()));
        return 1;
    }
    QQuickWindow* window = session.window();
    if (!watched || watched->window() != window)
        watched = std::make_unique<FrameClock>(window);
    const FrameClock& clock = *watched;

    // The first page: the first frame swapped after the list holds its delegates.
    QPointer<QQuickItem> list;
    const bool shown = ShellSession::waitFor([&] {
        if (session.uiReadyAtMs() < 0)
            return false;
        list = downloadsListIn(window->contentItem());
        return !list.isNull();
    }, qEnvironmentVariableIntValue("UILIST_WAIT_MS") > 0 ? qEnvironmentVariableIntValue("UILIST_WAIT_MS") : 300000);
    if (!shown) {
        const auto* model = session.facadeDownloads()
                                ? session.facadeDownloads()->property("model").value<QAbstractItemModel*>()
                                : nullptr;
        std::fprintf(stderr, "no list of downloads showed (ready after %lld ms, %d rows in the model)\n",
                     session.uiReadyAtMs() < 0 ? -1LL : session.uiReadyAtMs() - startedAt,
                     model ? model->rowCount() : -1);
        ShellSession::screenshot(window, QStringLiteral("uilist-v%1-nolist").arg(version));
        return 1;
    }
    qint64 firstFrame = -1;
    ShellSession::waitFor([&] { return (firstFrame = clock.firstPageMs()) >= 0; }, 5000);
    // On the system's monotonic clock, so that a profile recorded on it
    // (perf record -k CLOCK_MONOTONIC) can be cut at these moments.
    QElapsedTimer monotonic;
    monotonic.start();
    const qint64 clockStart = monotonic.msecsSinceReference() - ShellSession::clockMs();
    std::fprintf(stderr, "monotonic_ms start %lld ready %lld first_frame %lld\n", clockStart + startedAt,
                 clockStart + session.uiReadyAtMs(), clockStart + firstFrame);
    print("ready_after_start_ms", session.uiReadyAtMs() - startedAt);
    print("rows", list->property("count").toLongLong());
    print("first_page_ms", firstFrame < 0 ? -1 : firstFrame - session.uiReadyAtMs());
    mainThreadCpu.stop();
    // What the first page cost the main thread and the render thread (made after
    // the ready), without the time a busy host gave to other machines.
    const qint64 mainCpuAtReady = mainThreadCpu.cpuMsAt(session.uiReadyAtMs());
    print("first_page_main_cpu_ms", firstFrame < 0 || mainCpuAtReady < 0 ? -1
                                                                          : clock.firstPageMainCpuMs() - mainCpuAtReady);
    print("first_page_render_cpu_ms", clock.firstPageRenderCpuMs());
    print("first_page_frame", clock.firstPageFrame());
    ShellSession::screenshot(window, QStringLiteral("uilist-v%1-first-page").arg(version));
    if (qEnvironmentVariableIsSet("UILIST_ITEMS"))
        printItemCounts(window->contentItem());

    // The keys go where a user's go: to the downloads page's own focus item,
    // in the active window.
    window->requestActivate();
    QTest::qWaitForWindowActive(window, 5000);
    QTest::qWait(300);
    std::vector<qint64> frames;
    int missed = 0;
    const qreal startY = list->property("contentY").toReal();
    for (int i = 0; i < PageDownPresses; ++i) {
        const qint64 ms = pressAndTime(window, clock, Qt::Key_PageDown);
        if (ms < 0)
            ++missed;
        else
            frames.push_back(ms);
    }
    print("page_down_median_ms", median(frames));
    print("page_down_p95_ms", percentile(frames, 95));
    print("page_down_max_ms", frames.empty() ? -1 : *std::max_element(frames.begin(), frames.end()));
    print("page_down_without_frame", missed);
    print("scrolled_px", qint64(list->property("contentY").toReal() - startY));
    print("end_ms", pressAndTime(window, clock, Qt::Key_End));
    ShellSession::screenshot(window, QStringLiteral("uilist-v%1-end").arg(version));

    // One more download, through the facade as the create dialogs do: built,
    // then timed from the add to the first frame after the model has its row.
    WwwTestServer server;
    server.serveFile("/one.bin", QByteArray(4096, 'x'));
    auto* model = session.facadeDownloads()->property("model").value<QAbstractItemModel*>();
    const qint64 builtId = session.buildDownload(QUrl(QString::fromLatin1(server.url("/one.bin"))));
    if (!model || builtId < 0) {
        std::fprintf(stderr, "the new download was not built\n");
        return 1;
    }
    const int rowsBefore = model->rowCount();
    int frameAtRow = -1;
    QObject::connect(model, &QAbstractItemModel::rowsInserted, model, [&] {
        if (frameAtRow < 0)
            frameAtRow = clock.frames();
    });
    const qint64 addedAt = ShellSession::clockMs();
    session.addBuiltDownload(builtId, false);
    if (!ShellSession::waitFor([&] { return frameAtRow >= 0; }, 30000)) {
        std::fprintf(stderr, "the list got no row for the new download\n");
        return 1;
    }
    const qint64 swap = clock.waitForFrameAfter(frameAtRow, 5000);
    print("add_one_ms", swap < 0 ? -1 : swap - addedAt);
    print("rows_after_add", model->rowCount() - rowsBefore);
    ShellSession::screenshot(window, QStringLiteral("uilist-v%1-added").arg(version));
    return 0;
}
