#pragma once

#include <QString>
#include <QtGlobal>

class QThread;

// Starts the disk's write of a file's pages without waiting for it. A file
// flushed once whole otherwise leaves all of its pages to that flush: one
// started while the file grows finds them written. Nothing changes what the
// file holds, and no failure is told: the pages stay cached and the kernel
// writes them back as it would have.
class QtFileWriteOut
{
public:
    // The bytes from `offset` on, `length` of them (0: to the end), in the calling thread; false when
    // the file could not be opened or the kernel refused.
    static bool start(const QString& path, qint64 offset = 0, qint64 length = 0);
    // In `thread`, from its event loop (a write-out may wait for the disk's queue there, not in the
    // caller); in the calling thread when there is no thread or it has no event loop.
    static void startIn(QThread* thread, const QString& path, qint64 offset = 0, qint64 length = 0);
    // Write-outs the kernel took in this process since its start.
    static quint64 count();
};
