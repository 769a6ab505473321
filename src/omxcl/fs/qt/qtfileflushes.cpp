/*
 * Runs one flush per call: the three public methods choose a kind, and flush() opens the path,
 * makes the matching system call, closes the descriptor and turns a failure into an AbstractError.
 * The only shared state is three atomic counters, so calls from several threads do not need a
 * lock.
 */
#include "fs/qt/qtfileflushes.h"

#include "qtapplogstream.h"

#include <QFile>
#include <QFileDevice>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Relaxed order is enough, as these numbers guard no other data.
std::atomic<quint64> s_data{0};
std::atomic<quint64> s_folders{0};
std::atomic<quint64> s_fileSystems{0};

enum class Flush { Data, Folder, FileSystem };

AbstractError flushError(int errorNumber, const char* source, const QString& path)
{
    const std::string text = std::strerror(errorNumber) + std::string(": ") + QFile::encodeName(path).toStdString();
    return AbstractError(int(QFileDevice::WriteError), "QtFileError", source, text);
}

AbstractError flush(const QString& path, Flush kind, const char* source)
{
    // A fresh descriptor suffices: the kernel flushes the file's pending data whichever descriptor
    // wrote it. For a folder, O_DIRECTORY makes the open fail if the path is something else.
    const QByteArray name = QFile::encodeName(path);
    // Read-only is enough for every flush on Linux, and leaves the file's times alone.
    const int flags = O_RDONLY | O_CLOEXEC | (kind == Flush::Folder ? O_DIRECTORY : 0);
    int fd = -1;
    do
        fd = ::open(name.constData(), flags);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return flushError(errno, source, path);
    int result = 0;
    switch (kind) {
    case Flush::Data:
        // Counted before the result is known, so failed flushes are included, but a path that
        // could not be opened is not.
        s_data.fetch_add(1, std::memory_order_relaxed);
        result = ::fdatasync(fd);
        break;
    case Flush::Folder:
        s_folders.fetch_add(1, std::memory_order_relaxed);
        result = ::fsync(fd);
        break;
    case Flush::FileSystem:
        s_fileSystems.fetch_add(1, std::memory_order_relaxed);
        result = ::syncfs(fd);
        break;
    }
    // Saved at once, because close and the logging may change errno; it has meaning only when
    // result is not 0.
    const int errorNumber = errno;
    ::close(fd);
    if (result == 0)
        return {};
    OMX_LOG_DEFAULT << "[QtFileFlushes]: WARNING: flush failed: " << std::strerror(errorNumber) << ": " << path;
    return flushError(errorNumber, source, path);
}

} // namespace

AbstractError QtFileFlushes::flushData(const QString& path)
{
    return flush(path, Flush::Data, OMX_SOURCE);
}

AbstractError QtFileFlushes::flushFolder(const QString& folder)
{
    return flush(folder, Flush::Folder, OMX_SOURCE);
}

AbstractError QtFileFlushes::flushFileSystem(const QString& path)
{
    return flush(path, Flush::FileSystem, OMX_SOURCE);
}

QtFileFlushes::Counts QtFileFlushes::counts()
{
    // The three loads are separate, so flushes running meanwhile may show in one number and not
    // yet in another.
    return {s_data.load(std::memory_order_relaxed), s_folders.load(std::memory_order_relaxed),
            s_fileSystems.load(std::memory_order_relaxed)};
}
