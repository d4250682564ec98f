/*
 * Counts the processors this process may use from its affinity mask (binary 1011 gives 3), falling
 * back to the system's count, and at least 1.
 */
#include "platform/processors.h"

#include <windows.h>

#include <bitset>

namespace platform::processors {

int usable() {
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        return static_cast<int>(std::bitset<sizeof(DWORD_PTR) * 8>(process).count());
    }
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

}  // namespace platform::processors
