/*
 * Answers whether a key is down by asking the X server for its map of pressed keys. isKeyPressed
 * opens the connection when needed, finds the key code of Insert once and keeps it, then tests
 * that key's bit. When the connection is lost, both it and the code are dropped, and a later read
 * starts afresh through connect().
 */
#include "x11keystatesource.h"

#include <X11/keysym.h>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

#include "qtapplogstream.h"

// xcb, not Xlib: Xlib ends the process (or, told not to, crashes in its own
// code) when the X server goes away, while xcb only fails the requests.

namespace {

unsigned x11KeySymOfVirtualKey(int virtualKeyCode)
{
    switch (virtualKeyCode) {
    case 45:
        return XK_Insert;
    default:
        // Zero stands for a key without a mapping, which isKeyPressed reports as released.
        return 0;
    }
}

struct X11ReplyFree
{
    // xcb hands out replies allocated with malloc, so they need free and not delete.
    void operator()(void* reply) const { std::free(reply); }
};
template <class T>
using X11Reply = std::unique_ptr<T, X11ReplyFree>;

} // namespace

std::unique_ptr<KeyStateSource> makePlatformKeyStateSource()
{
    return std::make_unique<X11KeyStateSource>();
}

X11KeyStateSource::X11KeyStateSource(std::chrono::milliseconds reopenDelay) : m_reopenDelay(reopenDelay) {}

X11KeyStateSource::~X11KeyStateSource()
{
    disconnect();
}

bool X11KeyStateSource::connect()
{
    if (m_connection)
        return true;
    // The environment is looked at once; if it rules X out, this object never tries to open a
    // display.
    if (!m_triedToOpen) {
        m_triedToOpen = true;
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        const char* x11 = std::getenv("DISPLAY");
        m_mayOpen = (!wayland || !*wayland) && x11 && *x11;
    } else if (m_mayOpen && std::chrono::steady_clock::now() < m_nextOpen) {
        return false;
    }
    if (!m_mayOpen)
        return false;
    // Counted from the start of the attempt. With the default 10000 ms and a read every 50 ms, a
    // display that fails to open is tried about every 200th read instead of on each one.
    m_nextOpen = std::chrono::steady_clock::now() + m_reopenDelay;
    m_connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_connection)) {
        // A failed connection is still an object to free.
        disconnect();
        return false;
    }
    return true;
}

void X11KeyStateSource::disconnect()
{
    if (m_connection)
        xcb_disconnect(m_connection);
    m_connection = nullptr;
    // Key codes belong to a connection's keyboard map, so the next connection must look Insert up
    // again.
    m_insertKeyCode = 0;
}

unsigned X11KeyStateSource::keyCodeOf(unsigned keySym)
{
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    const int first = setup->min_keycode;
    // Both ends count: codes 8 to 255 make 248 keys, which still fits the request's 8-bit count.
    const int count = setup->max_keycode - first + 1;
    const X11Reply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, xcb_keycode_t(first), uint8_t(count)), nullptr));
    // Zero symbols per key would make the division below fail.
    if (!mapping || mapping->keysyms_per_keycode == 0)
        return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int length = xcb_get_keyboard_mapping_keysyms_length(mapping.get());
    // The symbols lie key after key. With first 8 and 7 symbols per key, index 770 belongs to key
    // 8 + 770 / 7 = 118.
    for (int i = 0; i < length; ++i)
        if (syms[i] == keySym)
            return unsigned(first + i / mapping->keysyms_per_keycode);
    return 0;
}

bool X11KeyStateSource::isKeyPressed(int virtualKeyCode)
{
    const unsigned sym = x11KeySymOfVirtualKey(virtualKeyCode);
    // The symbol is tested first, so asking for another key does not open the display.
    if (sym != XK_Insert || !connect())
        return false;
    if (!m_insertKeyCode)
        m_insertKeyCode = keyCodeOf(sym);
    X11Reply<xcb_query_keymap_reply_t> keymap;
    if (m_insertKeyCode)
        keymap.reset(xcb_query_keymap_reply(m_connection, xcb_query_keymap(m_connection), nullptr));
    // Checked after the requests, because a missing reply alone does not tell a lost connection
    // from a keyboard without Insert.
    if (xcb_connection_has_error(m_connection)) {
        OMX_LOG_DEFAULT << "[X11KeyStateSource]: the X display went away; keys read as released";
        disconnect();
        return false;
    }
    if (!keymap)
        return false;
    // The map has one bit per key code: code 118 is bit 6 of byte 14.
    return (keymap->keys[m_insertKeyCode / 8] >> (m_insertKeyCode % 8)) & 1;
}
