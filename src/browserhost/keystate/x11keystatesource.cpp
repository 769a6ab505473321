#include "x11keystatesource.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <cstdlib>

namespace {
KeySym x11KeySymOfVirtualKey(int virtualKeyCode)
{
    switch (virtualKeyCode) {
    case 45:
        return XK_Insert;
    default:
        return NoSymbol;
    }
}
} // namespace

std::unique_ptr<KeyStateSource> makePlatformKeyStateSource()
{
    return std::make_unique<X11KeyStateSource>();
}

X11KeyStateSource::X11KeyStateSource() = default;

X11KeyStateSource::~X11KeyStateSource()
{
    if (m_display)
        XCloseDisplay(m_display);
}

bool X11KeyStateSource::openDisplay()
{
    if (!m_triedToOpen) {
        m_triedToOpen = true;
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        const char* x11 = std::getenv("DISPLAY");
        if ((!wayland || !*wayland) && x11 && *x11)
            m_display = XOpenDisplay(nullptr);
    }
    return m_display != nullptr;
}

bool X11KeyStateSource::isKeyPressed(int virtualKeyCode)
{
    const KeySym sym = x11KeySymOfVirtualKey(virtualKeyCode);
    if (sym == NoSymbol || !openDisplay())
        return false;
    const KeyCode code = XKeysymToKeycode(m_display, sym);
    if (code == 0)
        return false;
    char keys[32] = {};
    XQueryKeymap(m_display, keys);
    return (static_cast<unsigned char>(keys[code / 8]) >> (code % 8)) & 1;
}
