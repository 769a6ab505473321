/*
 * Splits each large write into a buffered head, a direct middle and a buffered tail. open() asks
 * the file system for its alignments and opens the second descriptor; write() computes the split,
 * and writeDirect() sends the middle, copying through a per-thread buffer when the address is
 * unaligned. Whatever the direct path leaves undone is finished through the buffered descriptor,
 * which the caller must keep open until the last write.
 */
#include "fs/qt/qtdirectfilewrites.h"

#include "qtapplogstream.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Data whose address the device cannot take is copied through this, in
// steps: a hand-over block's address has the allocator's header before it.
constexpr std::int64_t kBounceSize = 512 << 10;
// aligned_alloc wants a size that is a multiple of the alignment: 524288 is 128 times 4096.
constexpr std::int64_t kBounceAlign = 4096;

struct FreeBounce
{
    // Memory from aligned_alloc must go back through free, not delete.
    void operator()(char* p) const { std::free(p); }
};

char* bounceBuffer()
{
    // One per writing thread, however many files it writes.
    thread_local std::unique_ptr<char, FreeBounce> buffer;
    if (!buffer)
        buffer.reset(static_cast<char*>(std::aligned_alloc(kBounceAlign, kBounceSize)));
    return buffer.get();
}

int pwriteAll(int fd, std::int64_t offset, const char* data, std::int64_t size)
{
    // A size of 0 returns success without a system call, so callers may pass an empty head, tail
    // or remainder.
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, std::size_t(size), off_t(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // Reported as an error, since repeating a write that makes no progress could loop forever.
        if (n == 0)
            return EIO;
        offset += n;
        data += n;
        size -= n;
    }
    return 0;
}

std::int64_t alignUp(std::int64_t value, std::int64_t align)
{
    // With align 4096, 5000 becomes 8192, while 8192 stays as it is.
    return (value + align - 1) / align * align;
}

} // namespace

QtDirectFileWrites::~QtDirectFileWrites()
{
    close();
}

bool QtDirectFileWrites::open(const QString& path, int bufferedFd)
{
    close();
    // Set before the checks below, so write() works through this descriptor even when open()
    // returns false.
    m_bufferedFd = bufferedFd;
    m_path = path;
    const QByteArray name = path.toLocal8Bit();
    struct statx st {};
    // No alignment given: the file system does no direct I/O (tmpfs buffers it anyway).
    if (::statx(bufferedFd, "", AT_EMPTY_PATH, STATX_DIOALIGN, &st) != 0 || !(st.stx_mask & STATX_DIOALIGN) ||
        st.stx_dio_offset_align == 0 || st.stx_dio_mem_align == 0)
        return false;
    const int fd = ::open(name.constData(), O_WRONLY | O_DIRECT | O_CLOEXEC);
    if (fd < 0) {
        OMX_LOG_DEFAULT << "[QtDirectFileWrites]: writes of " << path << " stay buffered: " << std::strerror(errno);
        return false;
    }
    m_directFd = fd;
    // Whole pages: a page the buffered head or tail holds is never written around.
    m_offsetAlign = std::max<std::int64_t>({st.stx_dio_offset_align, ::sysconf(_SC_PAGESIZE), 512});
    m_memoryAlign = std::max<std::int64_t>(st.stx_dio_mem_align, 1);
    return true;
}

void QtDirectFileWrites::close()
{
    if (m_directFd >= 0)
        ::close(m_directFd);
    m_directFd = -1;
    m_bufferedFd = -1;
}

int QtDirectFileWrites::write(std::int64_t offset, const char* data, std::int64_t size)
{
    if (m_directFd < 0 || size < MinDirectSize)
        return pwriteAll(m_bufferedFd, offset, data, size);
    // With offset 1000, size 200000 and alignment 4096, start is 4096 and end is 200704: a head of
    // 3096 bytes, a middle of 196608 and a tail of 296.
    const std::int64_t start = alignUp(offset, m_offsetAlign);
    const std::int64_t end = (offset + size) / m_offsetAlign * m_offsetAlign;
    // The aligned middle can be much shorter than the write, or even negative when the alignment
    // is larger than the write.
    if (end - start < MinDirectSize)
        return pwriteAll(m_bufferedFd, offset, data, size);
    // The parts go in file order, and the first error ends the write with the earlier parts
    // already stored.
    if (int error = pwriteAll(m_bufferedFd, offset, data, start - offset))
        return error;
    if (int error = writeDirect(start, data + (start - offset), end - start))
        return error;
    return pwriteAll(m_bufferedFd, end, data + (end - offset), offset + size - end);
}

int QtDirectFileWrites::writeDirect(std::int64_t offset, const char* data, std::int64_t size)
{
    const bool aligned = reinterpret_cast<std::uintptr_t>(data) % std::uintptr_t(m_memoryAlign) == 0;
    char* bounce = aligned ? nullptr : bounceBuffer();
    if (!aligned && !bounce)
        return pwriteAll(m_bufferedFd, offset, data, size);
    while (size > 0 && m_directFd >= 0) {
        // Aligned data goes in one call; the rest is limited to what the bounce buffer holds.
        const std::int64_t step = aligned ? size : std::min(size, kBounceSize);
        const char* from = data;
        if (bounce)
            from = static_cast<const char*>(std::memcpy(bounce, data, std::size_t(step)));
        const ssize_t n = ::pwrite(m_directFd, from, std::size_t(step), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            // Refused, not failed: the rest goes through the page cache.
            if (error != EINVAL)
                return error;
            dropDirect(error);
            break;
        }
        // No progress here is not yet an error: the buffered write below tries the rest and
        // reports its own result.
        if (n == 0)
            break;
        offset += n;
        data += n;
        size -= n;
        // A short write's rest may start off the alignment.
        if (n < step && offset % m_offsetAlign != 0)
            break;
    }
    // After a complete direct write size is 0 and this returns success; otherwise it writes just
    // the remainder, because offset, data and size moved forward together.
    return pwriteAll(m_bufferedFd, offset, data, size);
}

void QtDirectFileWrites::dropDirect(int error)
{
    OMX_LOG_DEFAULT << "[QtDirectFileWrites]: direct writes of " << m_path
                    << " refused, buffered from now: " << std::strerror(error);
    ::close(m_directFd);
    // Ends the loop in writeDirect() and keeps later writes buffered until open() is called again.
    m_directFd = -1;
}
