#pragma once

class QObject;

// What the main window needs and the engine does not, done while the engine
// loads its downloads in the Network thread and the main thread has nothing
// to do, so that the window that follows finds it done: Qt Quick's check of
// the OpenGL driver (under Mesa it opens the driver library, 50 to 100 ms),
// the interface's font files, and Qt's QML modules that the shell imports
// (their plugins loaded and their types registered once per process, 50 to
// 70 ms). The window would do all of it itself, later.
class AppMainWindowPreparation
{
public:
    // Posts the preparation to `context`'s thread (the main thread), which
    // runs it once its current work is done.
    static void prepareSoon(QObject* context);
    // The preparation itself; the driver check only when Qt Quick will
    // draw with OpenGL. Both are kept for the whole process.
    static void prepare();
    // The Qt modules the shell's QML files import, as QML import lines.
    static const char* const QtModulesImports;
};
