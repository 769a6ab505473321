#pragma once

// How a thread's event loop is woken by what other threads post to it. Qt's
// GLib loop writes the loop's eventfd at every post, even while the loop is
// awake or posting to itself (some forty writes a download in the engine);
// Qt's own loop writes it once until the loop has run, so that posts made
// meanwhile share that one wake. The main thread keeps GLib's loop, which a
// desktop's dialogs may need.
class QtThreadsWakeUps
{
public:
    QtThreadsWakeUps() = delete;
    // Threads started from now on fold their wake-ups. Call it first in main,
    // before any other thread runs: it sets an environment variable Qt reads
    // at each thread's start. A value the user set stays.
    static void foldInThreadsStartedFromNow();
};
