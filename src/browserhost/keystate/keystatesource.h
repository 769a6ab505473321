#pragma once

#include <memory>

// Where the key-state watcher reads a key: the desktop's keyboard, or a
// fake in tests. Key codes are the browser's virtual-key codes (45 Insert).
class KeyStateSource
{
public:
    virtual ~KeyStateSource() = default;
    virtual bool isKeyPressed(int virtualKeyCode) = 0;
};

// The source of this platform's desktop.
std::unique_ptr<KeyStateSource> makePlatformKeyStateSource();
