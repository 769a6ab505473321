#pragma once

class QObject;

// What the main window needs and the engine does not, done while the engine
// loads its downloads in the Network thread and the main thread has nothing
// to do, so that the window that follows finds it done: Qt Quick's check of
// the OpenGL driver (under Mesa it opens the driver library, 50 to 100 ms)
// and the interface's font files. The window would do both itself, later.
class AppMainWindowPreparation
{
public:
    // Posts the preparation to `context`'s thread (the main thread), which
    // runs it once its current work is done.
    static void prepareSoon(QObject* context);
    // The preparation itself; the driver check only when Qt Quick will
    // draw with OpenGL. Both are kept for the whole process.
    static void prepare();
};
