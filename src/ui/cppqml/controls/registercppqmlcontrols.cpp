/*
 * Makes three C++ items available to QML as one module.
 */
#include "registercppqmlcontrols.h"

#include "qtquickprogressmapcontrol.h"
#include "qtquickwindowappearanceinos.h"
#include "qtquickwindowprogress.h"

#include <QQmlEngine>

void registerCppQmlControls()
{
    // A function-local static is initialised once, even if several threads arrive together, so
    // further calls register nothing.
    static const bool registered = [] {
        qmlRegisterType<QtQuickProgressMapControl>("CppControls", 1, 0, "ProgressMap");
        qmlRegisterType<QtQuickWindowProgress>("CppControls", 1, 0, "WindowProgress");
        qmlRegisterType<QtQuickWindowAppearanceInOs>("CppControls", 1, 0, "WindowAppearanceInOs");
        return true;
    }();
    Q_UNUSED(registered);
}
