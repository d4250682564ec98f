#pragma once

// Runs work items 0..count-1 at once, item 0 on the calling thread and each other on a thread of
// its own. An exception of any item is caught where it happens and the first one is thrown again
// on the calling thread once every item has ended; an item whose thread cannot be started runs on
// the calling thread instead.

#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace wallpaper {

template <typename Work>
void run_parallel(std::size_t count, Work work) {
    std::vector<std::exception_ptr> failures(count);
    auto guarded = [&](std::size_t index) {
        try {
            work(index);
        } catch (...) {
            failures[index] = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    std::size_t started = 1;
    try {
        workers.reserve(count);
        for (; started < count; ++started) {
            workers.emplace_back(guarded, started);
        }
    } catch (...) {
        // Out of threads or memory: what did not start runs here.
    }
    if (count > 0) {
        guarded(0);
    }
    for (std::size_t index = started; index < count; ++index) {
        guarded(index);
    }
    for (auto& worker : workers) {
        worker.join();
    }
    for (const auto& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
}

}  // namespace wallpaper
