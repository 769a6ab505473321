/*
 * Passes the dark-mode flag and the title-bar colours to the window that holds the item. Each
 * setter stores its value, emits and restarts a short single-shot timer, so several properties set
 * in a row lead to one apply. apply sends the values through a replaceable writer and redraws the
 * frame if a write succeeded.
 */
#include "qtquickwindowappearanceinos.h"

#include <QQuickWindow>
#include <QTimer>

QtQuickWindowAppearanceInOs::QtQuickWindowAppearanceInOs(QQuickItem* parent)
    : QQuickItem(parent), m_applyTimer(new QTimer(this))
{
    m_applyTimer->setSingleShot(true);
    m_applyTimer->setInterval(ApplyDelayMs);
    connect(m_applyTimer, &QTimer::timeout, this, &QtQuickWindowAppearanceInOs::apply);
}

void QtQuickWindowAppearanceInOs::setDarkMode(bool value)
{
    if (value == m_darkMode)
        return;
    m_darkMode = value;
    emit darkModeChanged();
    m_applyTimer->start();
}

void QtQuickWindowAppearanceInOs::setTitleBarTextColor(const QColor& value)
{
    if (value == m_titleBarTextColor)
        return;
    m_titleBarTextColor = value;
    emit titleBarTextColorChanged();
    m_applyTimer->start();
}

void QtQuickWindowAppearanceInOs::setTitleBarBackgroundColor(const QColor& value)
{
    if (value == m_titleBarBackgroundColor)
        return;
    m_titleBarBackgroundColor = value;
    emit titleBarBackgroundColorChanged();
    m_applyTimer->start();
}

void QtQuickWindowAppearanceInOs::apply()
{
    using namespace QtWindowAttributes;
    // Null while the item is not placed in a window.
    QQuickWindow* w = window();
    if (!w)
        return;
    const quint32 dark = m_darkMode ? 1 : 0;
    // The two dark-mode attributes are alternatives: the second is tried only if the first is
    // refused.
    bool written = m_writer(w, DarkModeOld, dark) == Ok;
    if (!written)
        written = m_writer(w, DarkMode, dark) == Ok;
    // The call has to stand left of the ||: the other way round, an earlier success would
    // short-circuit and the colour would not be written.
    written = (m_writer(w, CaptionColor, colorValue(m_titleBarBackgroundColor)) == Ok) || written;
    written = (m_writer(w, TextColor, colorValue(m_titleBarTextColor)) == Ok) || written;
    // Redrawing the frame by hiding and showing only pays after a write took;
    // where none can (X11, Wayland) it would only flicker and may move the window.
    if (written && w->isVisible()) {
        w->hide();
        w->show();
    }
}
