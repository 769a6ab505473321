#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <memory>

#include "keystatesource.h"

// Polls one key and tells of each change a tick sees; a press and release
// between two ticks goes unseen.
class KeyStateWatcher : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultInterval{50};

    explicit KeyStateWatcher(int keyCode, QObject* parent = nullptr);
    KeyStateWatcher(int keyCode, std::unique_ptr<KeyStateSource> source,
                    std::chrono::milliseconds interval = defaultInterval, QObject* parent = nullptr);

    int keyCode() const { return m_keyCode; }
    // The state of the last tick; with refresh, read first (as a tick does).
    bool isPressed(bool refresh = false);

signals:
    void changed();

private slots:
    void update();

private:
    const int m_keyCode;
    std::unique_ptr<KeyStateSource> m_source;
    bool m_pressed = false;
    QTimer m_timer;
};
