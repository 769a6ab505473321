#include "qtwindowattributes.h"

namespace QtWindowAttributes {

// X11 and Wayland window managers draw the title bar themselves and take no
// colours from the program.
Result set(QWindow* window, Attribute attribute, quint32 value)
{
    Q_UNUSED(window);
    Q_UNUSED(attribute);
    Q_UNUSED(value);
    return NotImplemented;
}

} // namespace QtWindowAttributes
