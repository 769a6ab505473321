#pragma once

#include <QByteArray>
#include <mutex>
#include <unistd.h>

// One line on standard output per event, written at once and whole: the
// crash test kills the runner right after reading one, so nothing may wait
// in a buffer, and lines from several threads must not interleave.
inline void printMarker(const QByteArray& line)
{
    static std::mutex mutex;
    const QByteArray text = line + '\n';
    std::lock_guard<std::mutex> lock(mutex);
    qsizetype written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.constData() + written, size_t(text.size() - written));
        if (n <= 0)
            return;
        written += n;
    }
}
