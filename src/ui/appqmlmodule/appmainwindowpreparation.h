#pragma once

#include <memory>

class AppQmlEngine;
class QObject;

// What the main window needs and the engine does not, done while the engine
// loads its downloads in the Network thread and the main thread has nothing
// to do, so that the window that follows finds it done: Qt Quick's check of
// the OpenGL driver (under Mesa it opens the driver library, 50 to 100 ms),
// the interface's font files, and Qt's QML modules that the shell imports
// (their plugins loaded and their types registered once per process, 50 to
// 70 ms), and the QML engine of the window with the shell's files loaded into
// it one after another (each file the window's first load meets costs it a
// hand-over to QML's loader thread otherwise). The window would do all of it
// itself, later.
class AppMainWindowPreparation
{
public:
    // Posts the preparation to `context`'s thread (the main thread), which
    // runs it once its current work is done; `context` owns the engine until
    // the QML module takes it.
    static void prepareSoon(QObject* context);
    // The preparation itself; the driver check only when Qt Quick will
    // draw with OpenGL, the engine only with an owner.
    static void prepare(QObject* engineOwner = nullptr);
    // The engine the preparation made, with the shell's files loaded or
    // loading (no further file once taken); null when none was made.
    static std::unique_ptr<AppQmlEngine> takeEngine();
    // The Qt modules the shell's QML files import, as QML import lines.
    static const char* const QtModulesImports;
};
