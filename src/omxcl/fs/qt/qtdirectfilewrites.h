#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// Large writes of a file through a second descriptor opened with O_DIRECT:
// the page cache's copy and its allocation were most of a download's
// processor time, and swung with the memory other programs use. Only the
// aligned middle of a write goes that way; an unaligned head or tail, a short
// write, and every file whose file system gives no direct I/O alignment (tmpfs
// among them) or refuses a direct write (EINVAL) go through the ordinary
// descriptor, so the file's size and contents are what buffered writes give.
// Direct writes drop the range's cached pages, so buffered reads see them.
// Not thread-safe: one thread writes at a time.
class QtDirectFileWrites
{
public:
    // Writes shorter than this stay buffered: the direct write waits for the disk.
    static constexpr std::int64_t MinDirectSize = 64 << 10;

    QtDirectFileWrites() = default;
    ~QtDirectFileWrites();
    QtDirectFileWrites(const QtDirectFileWrites&) = delete;
    QtDirectFileWrites& operator=(const QtDirectFileWrites&) = delete;

    // `bufferedFd` is the file already open for writing; it stays the caller's.
    // Returns whether the direct descriptor is open.
    bool open(const QString& path, int bufferedFd);
    void close();
    bool isDirect() const { return m_directFd >= 0; }
    // The whole range at `offset`: 0, or the errno of the failed write.
    int write(std::int64_t offset, const char* data, std::int64_t size);

private:
    int writeDirect(std::int64_t offset, const char* data, std::int64_t size);
    void dropDirect(int error);

    int m_bufferedFd = -1;
    int m_directFd = -1;
    std::int64_t m_offsetAlign = 0;
    std::int64_t m_memoryAlign = 0;
    QString m_path;
};
