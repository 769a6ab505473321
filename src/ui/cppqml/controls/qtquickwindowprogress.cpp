/*
 * Forwards a percentage to the progress manager of the window that holds the item. The manager is
 * made by the first update that finds a window, and later visibility changes of that window send
 * the current value again.
 */
#include "qtquickwindowprogress.h"

#include "linuxappwindowtaskbarprogressuimanager.h"

#include <QQuickWindow>

QtQuickWindowProgress::QtQuickWindowProgress(QQuickItem* parent) : QQuickItem(parent) {}

QtQuickWindowProgress::~QtQuickWindowProgress() = default;

void QtQuickWindowProgress::setProgress(int progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    updateUiProgress();
    emit progressChanged();
}

void QtQuickWindowProgress::updateUiProgress()
{
    QQuickWindow* w = window();
    if (!m_manager && w) {
        m_manager = std::make_unique<LinuxAppWindowTaskbarProgressUiManager>(w->winId());
        disconnect(m_visibilityConnection);
        m_visibilityConnection = connect(w, &QWindow::visibilityChanged, this,
                                         &QtQuickWindowProgress::updateUiProgress, Qt::QueuedConnection);
    }
    // -1, the mark for no value, goes out as 0 of 100, and 150 as 100 of 100.
    if (m_manager)
        m_manager->setProgress(qBound(0, m_progress, 100), 100);
}
