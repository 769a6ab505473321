/*
 * Raises a window and then asks for activation, provided its native window exists.
 */
#include "forceforegroundwindow.h"

#include <QWindow>

void forceForegroundWindow(QWindow* window)
{
    if (!window || !window->handle())
        return;
    window->raise();
    window->requestActivate();
}
