/*
 * Asks the kernel to begin writing a range of a file's cached pages, either at once or from
 * another thread's event loop. Each request opens the file by path, issues sync_file_range and
 * closes it again, so no descriptor outlives the call. Accepted requests raise one process-wide
 * counter.
 */
#include "fs/qt/qtfilewriteout.h"

#include <QAbstractEventDispatcher>
#include <QFile>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Relaxed order is enough, since the number guards no other data.
std::atomic<quint64> s_started{0};

} // namespace

bool QtFileWriteOut::start(const QString& path, qint64 offset, qint64 length)
{
    const QByteArray name = QFile::encodeName(path);
    int fd = -1;
    do
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    const bool started = ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE) == 0;
    ::close(fd);
    if (started)
        s_started.fetch_add(1, std::memory_order_relaxed);
    return started;
}

void QtFileWriteOut::startIn(QThread* thread, const QString& path, qint64 offset, qint64 length)
{
    // The thread's dispatcher lives in it: a call posted to it runs there, with no object of ours to keep.
    QAbstractEventDispatcher* loop = thread && thread != QThread::currentThread() ? QAbstractEventDispatcher::instance(thread)
                                                                                    : nullptr;
    // A null thread, the calling thread itself or a thread without a dispatcher ends here, with
    // the work done before returning.
    if (!loop) {
        start(path, offset, length);
        return;
    }
    QMetaObject::invokeMethod(loop, [path, offset, length] { start(path, offset, length); }, Qt::QueuedConnection);
}

quint64 QtFileWriteOut::count()
{
    return s_started.load(std::memory_order_relaxed);
}
