#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <functional>

// Follows the global pointer position for the QML side (App.mouse), every
// 50 ms while something is connected to its signals (a binding, a hover
// handler); with nobody listening it does not poll, and a read asks the
// platform at once. X11 and the offscreen platform report it; Wayland does not.
class QtMouseTracker : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int x READ x NOTIFY xChanged)
    Q_PROPERTY(int y READ y NOTIFY yChanged)
    Q_PROPERTY(QPoint position READ position NOTIFY changed)
public:
    using PositionSource = std::function<QPoint()>;

    static constexpr int PollIntervalMs = 50;

    // Without a source the cursor position of the platform is read.
    explicit QtMouseTracker(QObject* parent = nullptr, PositionSource source = {});

    int x() const { return position().x(); }
    int y() const { return position().y(); }
    QPoint position() const;
    bool isPolling() const { return m_timer.isActive(); }
    // The process-wide tracker, held weakly.
    static QtMouseTracker* instance();
    static void setInstance(QtMouseTracker* tracker);

signals:
    void xChanged();
    void yChanged();
    void changed();

public slots:
    void refresh();

protected:
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

private slots:
    void onTimeout();
    void updatePolling();

private:
    bool hasListeners() const;
    void updatePollingSoon();

    PositionSource m_source;
    QTimer m_timer;
    mutable QPoint m_position;
    static QPointer<QtMouseTracker> s_instance;
};
