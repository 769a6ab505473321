#pragma once

#include <cstddef>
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
    for (size_t p = 1; p < parts; ++p)
        threads.emplace_back([&work, begin = n * p / parts, end = n * (p + 1) / parts] { work(begin, end); });
    work(size_t(0), n / parts);
    for (std::thread& thread : threads)
        thread.join();
}
