#pragma once

#include "keystatesource.h"

struct _XDisplay;

// Reads keys from the X display the browser handed down (DISPLAY), opened
// on the first read and only once. Without an X display, or under Wayland,
// where X clients never see the keys of native windows, no key is pressed.
class X11KeyStateSource : public KeyStateSource
{
public:
    X11KeyStateSource();
    ~X11KeyStateSource() override;
    X11KeyStateSource(const X11KeyStateSource&) = delete;
    X11KeyStateSource& operator=(const X11KeyStateSource&) = delete;

    bool isKeyPressed(int virtualKeyCode) override;

private:
    bool openDisplay();

    bool m_triedToOpen = false;
    _XDisplay* m_display = nullptr;
};
