#pragma once

#include "qt/misc/notifications/appprogressuimanager.h"

#include <QList>
#include <QWindow>

// One window's taskbar progress. Linux has no per-window progress (the
// launcher entry is one per program), so this records the values and shows
// nothing.
class LinuxAppWindowTaskbarProgressUiManager : public AppProgressUiManager
{
public:
    explicit LinuxAppWindowTaskbarProgressUiManager(WId window) : m_window(window) {}

    void setProgress(qint64 done, qint64 total) override;
    void setProgressState(bool visible, bool second) override;

    WId window() const { return m_window; }
    // Each distinct percentage in the order it was set.
    const QList<int>& recordedPercents() const { return m_recordedPercents; }

private:
    WId m_window;
    QList<int> m_recordedPercents;
};
