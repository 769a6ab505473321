#pragma once

#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

// Runs `work(begin, end)` over `parts` equal ranges of [0, n), the first on
// the calling thread and each other on a thread of its own, and returns when
// all are done. For passes over every download at the start, where one
// processor's walk of scattered records is the wait.
template<typename Work>
void qtRunInParts(size_t n, size_t parts, const Work& work)
{
    if (parts < 2 || n < parts) {
        work(size_t(0), n);
        return;
    }
    std::vector<std::thread> threads;
    threads.reserve(parts - 1);
    size_t started = 1;
    try {
        for (; started < parts; ++started) {
            threads.emplace_back(
                [&work, begin = n * started / parts, end = n * (started + 1) / parts] { work(begin, end); });
        }
    } catch (const std::system_error&) {
        // No thread to be had: the parts not started run here.
    }
    work(size_t(0), n / parts);
    for (size_t p = started; p < parts; ++p)
        work(n * p / parts, n * (p + 1) / parts);
    for (std::thread& thread : threads)
        thread.join();
}
