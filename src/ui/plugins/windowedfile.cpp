/*
 * Serves reads of a file from one window of bytes kept in memory. seek() only moves the device's
 * position; readData() copies from the window and calls fillWindow() when the position lies
 * outside it, so seeks within the window cost no file access.
 */
#include "windowedfile.h"

#include <cstring>

WindowedFile::WindowedFile(const QString& path, qint64 windowSize) : m_file(path), m_windowSize(windowSize) {}

WindowedFile::~WindowedFile() = default;

bool WindowedFile::open(OpenMode mode)
{
    if ((mode & ReadWrite) != ReadOnly || (mode & (Append | Truncate | NewOnly)))
        return false;
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    m_window.clear();
    m_windowStart = 0;
    // The window is this device's only buffer.
    return QIODevice::open(mode | Unbuffered);
}

void WindowedFile::close()
{
    QIODevice::close();
    m_file.close();
    m_window.clear();
}

qint64 WindowedFile::size() const
{
    return m_file.size();
}

bool WindowedFile::seek(qint64 pos)
{
    return pos >= 0 && QIODevice::seek(pos);
}

// The window begins exactly at pos, so a later read before pos loads it again.
bool WindowedFile::fillWindow(qint64 pos)
{
    if (!m_file.seek(pos))
        return false;
    m_window.resize(m_windowSize);
    const qint64 got = m_file.read(m_window.data(), m_windowSize);
    m_window.resize(qMax<qint64>(got, 0));
    m_windowStart = pos;
    return got >= 0;
}

// With 262144 bytes loaded from 0, a read of 100 at 262100 takes 44 from this window and 56 from
// the next. If a load fails midway, the bytes already copied are returned; -1 means there were
// none.
qint64 WindowedFile::readData(char* data, qint64 maxSize)
{
    qint64 done = 0;
    qint64 at = pos();
    while (done < maxSize) {
        const qint64 windowEnd = m_windowStart + m_window.size();
        if (at < m_windowStart || at >= windowEnd) {
            if (!fillWindow(at))
                return done > 0 ? done : -1;
            if (m_window.isEmpty())
                break; // the file's end
            continue;
        }
        const qint64 step = qMin(maxSize - done, windowEnd - at);
        std::memcpy(data + done, m_window.constData() + (at - m_windowStart), size_t(step));
        done += step;
        at += step;
    }
    return done;
}

qint64 WindowedFile::writeData(const char*, qint64)
{
    return -1;
}
