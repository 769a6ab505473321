/*
 * Reads the key on each timer tick and on request, both through update(), which emits changed()
 * only when the state differs from the stored one.
 */
#include "keystatewatcher.h"

KeyStateWatcher::KeyStateWatcher(int keyCode, QObject* parent)
    : KeyStateWatcher(keyCode, makePlatformKeyStateSource(), defaultInterval, parent)
{
}

KeyStateWatcher::KeyStateWatcher(int keyCode, std::unique_ptr<KeyStateSource> source,
                                 std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent), m_keyCode(keyCode), m_source(std::move(source))
{
    connect(&m_timer, &QTimer::timeout, this, &KeyStateWatcher::update);
    m_timer.start(interval);
    // Gives isPressed() a true state at once; nobody can be connected to changed() yet.
    update();
}

bool KeyStateWatcher::isPressed(bool refresh)
{
    if (refresh)
        update();
    return m_pressed;
}

void KeyStateWatcher::update()
{
    // Without a source the key counts as released.
    const bool pressed = m_source && m_source->isKeyPressed(m_keyCode);
    if (pressed == m_pressed)
        return;
    m_pressed = pressed;
    emit changed();
}
