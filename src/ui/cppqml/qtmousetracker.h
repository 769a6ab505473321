#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <functional>

// Follows the global pointer position for the QML side (App.mouse), every
// 50 ms. X11 and the offscreen platform report it; Wayland does not.
class QtMouseTracker : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int x READ x NOTIFY xChanged)
    Q_PROPERTY(int y READ y NOTIFY yChanged)
    Q_PROPERTY(QPoint position READ position NOTIFY changed)
public:
    using PositionSource = std::function<QPoint()>;

    // Without a source the cursor position of the platform is read.
    explicit QtMouseTracker(QObject* parent = nullptr, PositionSource source = {});

    int x() const { return m_position.x(); }
    int y() const { return m_position.y(); }
    QPoint position() const { return m_position; }
    // The process-wide tracker, held weakly.
    static QtMouseTracker* instance();
    static void setInstance(QtMouseTracker* tracker);

signals:
    void xChanged();
    void yChanged();
    void changed();

public slots:
    void refresh();

private:
    PositionSource m_source;
    QTimer m_timer;
    QPoint m_position;
    static QPointer<QtMouseTracker> s_instance;
};
