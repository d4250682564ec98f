/*
 * Counts the processors the calling thread may run on, falling back to the hardware's count and
 * then to 1, never zero.
 */
#include "platform/processors.h"

#include <sched.h>

#include <thread>

namespace platform::processors {

int usable() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) {
            return count;
        }
    }
    const unsigned all = std::thread::hardware_concurrency();
    return all > 0 ? static_cast<int>(all) : 1;
}

}  // namespace platform::processors
