/*
 * Finds the program's main window as the first root object and brings a window to the front; a
 * null window means the main one, and without either nothing happens.
 */
#include "appqmlengine.h"

#include <QWindow>

#include "qt/desktop/forceforegroundwindow.h"

AppQmlEngine::AppQmlEngine(QObject* parent) : QQmlApplicationEngine(parent) {}

QWindow* AppQmlEngine::mainWindow() const
{
    const auto roots = rootObjects();
    return roots.isEmpty() ? nullptr : qobject_cast<QWindow*>(roots.first());
}

void AppQmlEngine::forceSetWindowForeground(QWindow* window)
{
    if (!window)
        window = mainWindow();
    if (window)
        forceForegroundWindow(window);
}

void AppQmlEngine::forceSetMainWindowForeground()
{
    forceSetWindowForeground(nullptr);
}
