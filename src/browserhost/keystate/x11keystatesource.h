#pragma once

#include <chrono>

#include "keystatesource.h"

struct xcb_connection_t;

// Reads keys from the X display the browser handed down (DISPLAY), opened
// on the first read. Without an X display, or under Wayland, where X clients
// never see the keys of native windows, no key is pressed. A display that
// cannot be opened or goes away reads "not pressed" and is tried again after
// the reopen delay.
class X11KeyStateSource : public KeyStateSource
{
public:
    static constexpr std::chrono::milliseconds defaultReopenDelay{10000};

    explicit X11KeyStateSource(std::chrono::milliseconds reopenDelay = defaultReopenDelay);
    ~X11KeyStateSource() override;
    X11KeyStateSource(const X11KeyStateSource&) = delete;
    X11KeyStateSource& operator=(const X11KeyStateSource&) = delete;

    bool isKeyPressed(int virtualKeyCode) override;
    bool isConnected() const { return m_connection != nullptr; }

private:
    bool connect();
    void disconnect();
    // 0 when the display has no key for the symbol.
    unsigned keyCodeOf(unsigned keySym);

    const std::chrono::milliseconds m_reopenDelay;
    bool m_triedToOpen = false;
    bool m_mayOpen = false;
    std::chrono::steady_clock::time_point m_nextOpen;
    xcb_connection_t* m_connection = nullptr;
    // The Insert key's code on this connection; 0 until looked up.
    unsigned m_insertKeyCode = 0;
};
