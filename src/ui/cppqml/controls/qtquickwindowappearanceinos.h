/*
 * Declares a QML item without any drawing of its own that carries frame settings for its window.
 * Property changes are collected by a timer and written together by apply, through a function
 * object that can be exchanged.
 */
#pragma once

#include "qtwindowattributes.h"

#include <QColor>
#include <QQuickItem>
#include <functional>

class QTimer;

// WindowAppearanceInOs of CppControls: the dark or light frame and the
// title-bar colours of the window that holds the item.
class QtQuickWindowAppearanceInOs : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(bool darkMode READ darkMode WRITE setDarkMode NOTIFY darkModeChanged)
    Q_PROPERTY(QColor titleBarTextColor READ titleBarTextColor WRITE setTitleBarTextColor NOTIFY
                   titleBarTextColorChanged)
    Q_PROPERTY(QColor titleBarBackgroundColor READ titleBarBackgroundColor WRITE setTitleBarBackgroundColor NOTIFY
                   titleBarBackgroundColorChanged)
public:
    // Each change restarts the wait, so apply runs this many milliseconds after the last one.
    static constexpr int ApplyDelayMs = 5;
    using AttributeWriter =
        std::function<QtWindowAttributes::Result(QWindow*, QtWindowAttributes::Attribute, quint32)>;

    explicit QtQuickWindowAppearanceInOs(QQuickItem* parent = nullptr);

    bool darkMode() const { return m_darkMode; }
    void setDarkMode(bool value);
    QColor titleBarTextColor() const { return m_titleBarTextColor; }
    void setTitleBarTextColor(const QColor& value);
    QColor titleBarBackgroundColor() const { return m_titleBarBackgroundColor; }
    void setTitleBarBackgroundColor(const QColor& value);

    // Tests record the writes; the window system's call by default.
    void setAttributeWriter(AttributeWriter writer) { m_writer = std::move(writer); }

signals:
    void darkModeChanged();
    void titleBarTextColorChanged();
    void titleBarBackgroundColorChanged();

public:
    // Normally run by the timer; a direct call writes at once and leaves a pending timer running.
    Q_INVOKABLE void apply();

private:
    bool m_darkMode = false;
    QColor m_titleBarTextColor;
    QColor m_titleBarBackgroundColor;
    QTimer* m_applyTimer;
    // Called without a check, so it must not be set to an empty function: calling an empty
    // std::function throws.
    AttributeWriter m_writer = &QtWindowAttributes::set;
};
