#pragma once

#include <QRasterWindow>
#include <QString>

class QSettings;

// The window a user sees while the database opens and the engine loads its
// downloads: the waiting page's look where the main window will be, drawn
// without Qt Quick so that it needs no QML and no OpenGL. It goes once the
// main window has drawn its first frame.
class AppStartupWindow : public QRasterWindow
{
    Q_OBJECT
public:
    // Place, size and look from the shell's keys in settings.ini (none: the
    // main window's default size).
    explicit AppStartupWindow(const QSettings* ini);
    ~AppStartupWindow() override;

    // Shows it and waits, at most timeoutMs, for its first frame, so that the
    // frame is out before the main thread blocks on the database.
    bool showAndWaitForFirstFrame(int timeoutMs);
    bool hasDrawnFrame() const { return m_drawn && m_logged; }

signals:
    void firstFrameDrawn();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_v2 = false;
    bool m_dark = false;
    bool m_maximized = false;
    bool m_drawn = false;
    bool m_logged = false;
};
