#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>

// Follows the mouse position for the QML side (App.mouse), every 50 ms.
class QtMouseTracker : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QPoint position READ position NOTIFY positionChanged)
public:
    explicit QtMouseTracker(QObject* parent = nullptr);

    QPoint position() const { return m_position; }
    // The process-wide tracker, held weakly.
    static QtMouseTracker* instance();
    static void setInstance(QtMouseTracker* tracker);

signals:
    void positionChanged();

private:
    void poll();

    QTimer m_timer;
    QPoint m_position;
    static QPointer<QtMouseTracker> s_instance;
};
