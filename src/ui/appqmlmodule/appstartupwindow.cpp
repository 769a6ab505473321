/*
 * Draws a "Loading" window with QPainter and holds the caller until its first frame is out. The
 * constructor takes place, size and look from the settings, or keeps the defaults.
 * showAndWaitForFirstFrame() shows the window and runs a nested event loop. The first paintEvent()
 * queues a call that sets m_logged and emits firstFrameDrawn, which ends that loop, and a timer
 * ends it otherwise.
 */
#include "appstartupwindow.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <ctime>
#include <utility>

#include "appqsettings.h"
#include "qtapplogstream.h"

namespace {

// The main window's size where the shell saved none (main.qml's own).
constexpr int DefaultWidth = 910;
constexpr int DefaultHeight = 610;
// Qt's Window::Maximized and Window::FullScreen as the shell saves them.
constexpr int MaximizedVisibility = 4;
constexpr int FullScreenVisibility = 5;

// Whole seconds times 1000 plus the nanoseconds cut down to milliseconds: 12 s and 345678901 ns
// give 12345.
qint64 startupWindowClockMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

struct StartupPalette
{
    QColor header;
    QColor headerText;
    QColor loadingText;
    QColor body;
};

// The waiting page's colours of each interface version and theme.
StartupPalette paletteOf(bool v2, bool dark)
{
    if (v2)
        return dark ? StartupPalette{"#1C1D1F", "#F4F5F5", "#B0B3B8", "#141415"}
                    : StartupPalette{"#ECEFF3", "#171A1F", "#272C33", "#FDFDFD"};
    return dark ? StartupPalette{"#1a2025", "#ffffff", "#ffffff", "#28292A"}
                : StartupPalette{"#333c4e", "#ffffff", "#ffffff", "#FFFFFF"};
}

} // namespace

AppStartupWindow::AppStartupWindow(const QSettings* ini)
{
    setTitle(QStringLiteral("Veltrane"));
    // Set before anything is read, so that each early return below leaves a window of usable size.
    resize(DefaultWidth, DefaultHeight);
    if (!ini)
        return;
    const int version = ini->value(QStringLiteral("uiVersion"), AppQSettings::defaultUiVersion()).toInt();
    // Only 1 and 2 count as a choice. Another number, say 7, falls back to the default version, as
    // a missing key does.
    m_v2 = version == 2 || (version != 1 && AppQSettings::defaultUiVersion() == 2);
    // Anything but "dark", a missing key included, gives the light colours.
    m_dark = ini->value(QStringLiteral("theme")).toString() == QLatin1String("dark");
    // The shell's own rule: a geometry saved for another desktop is not used.
    const QString group = QStringLiteral("appWindow/");
    const int width = ini->value(group + QStringLiteral("width"), 0).toInt();
    const int height = ini->value(group + QStringLiteral("height"), 0).toInt();
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the rectangle is null and its sizes are 0, so a real saved desktop size
    // does not match it.
    const QRect available = screen ? screen->availableVirtualGeometry() : QRect();
    if (width <= 0 || height <= 0
        || ini->value(group + QStringLiteral("desktopAvailableWidth"), 0).toInt() != available.width()
        || ini->value(group + QStringLiteral("desktopAvailableHeight"), 0).toInt() != available.height())
        return;
    setGeometry(ini->value(group + QStringLiteral("x"), 0).toInt(), ini->value(group + QStringLiteral("y"), 0).toInt(),
                width, height);
    const int visibility = ini->value(group + QStringLiteral("visibility"), 0).toInt();
    // A window saved as full screen opens maximized here, not full screen.
    m_maximized = visibility == MaximizedVisibility || visibility == FullScreenVisibility;
}

AppStartupWindow::~AppStartupWindow() = default;

bool AppStartupWindow::showAndWaitForFirstFrame(int timeoutMs)
{
    if (m_maximized)
        showMaximized();
    else
        show();
    // The signal comes once in the window's life, so waiting for it again would last the whole
    // timeout.
    if (m_logged)
        return true;
    QEventLoop loop;
    connect(this, &AppStartupWindow::firstFrameDrawn, &loop, &QEventLoop::quit);
    // The loop is the timer's receiver, so a timeout after this method has returned calls nothing.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // Only what the window needs: input and the program's own posted work wait.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!m_logged)
        OMX_LOG_DEFAULT << "[AppStartupWindow]: no frame within " << timeoutMs << " ms; the start goes on";
    // False means only that the frame is late: the window stays shown and can still draw it.
    return m_logged;
}

void AppStartupWindow::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    const StartupPalette colors = paletteOf(m_v2, m_dark);
    QPainter painter(this);
    painter.fillRect(QRect(QPoint(), size()), colors.body);
    const int headerHeight = 108;
    // Painted over the body colour. Both texts lie inside this band: they end at 52 and 86 of its
    // 108 pixels.
    painter.fillRect(QRect(0, 0, width(), headerHeight), colors.header);
    QFont title = painter.font();
    title.setPixelSize(20);
    title.setWeight(QFont::DemiBold);
    painter.setFont(title);
    painter.setPen(colors.headerText);
    painter.drawText(QRect(20, 24, width() - 40, 28), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("VLT"));
    QFont text = title;
    text.setPixelSize(14);
    text.setWeight(QFont::Normal);
    painter.setFont(text);
    painter.setPen(colors.loadingText);
    painter.drawText(QRect(20, 62, width() - 40, 24), Qt::AlignLeft | Qt::AlignVCenter, tr("Loading"));
    // Later repaints stop here, so the time is logged and the signal emitted once.
    if (std::exchange(m_drawn, true))
        return;
    // Queued: the frame is flushed once this returns.
    QMetaObject::invokeMethod(this, [this] {
        // On the clock a start-up measure compares with the moment it started vlt.
        m_logged = true;
        OMX_LOG_DEFAULT << "[AppStartupWindow]: the waiting window's first frame at monotonic " << startupWindowClockMs()
                        << " ms";
        emit firstFrameDrawn();
    }, Qt::QueuedConnection);
}
