/*
 * Copies through a 64 KB stack buffer, writing each block out completely before reading the next,
 * until the source reports its end.
 */
#include "fs/qt/qtfiledescriptorcopy.h"

#include <cerrno>
#include <unistd.h>

bool QtFileDescriptorCopy::byReads(int from, int to)
{
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            // On failure the bytes already written stay in the target, and both offsets have
            // moved.
            if (put <= 0)
                return false;
            done += put;
        }
    }
}
