/*
 * Finds the running executable's folder, or gives the working directory if Windows reports no
 * path.
 */
#include "platform/paths.h"

#include <windows.h>

#include <vector>

namespace platform {

std::filesystem::path executable_dir() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return std::filesystem::current_path();
        }
        // A length equal to the buffer size means truncation: 260 units become 520, then 1040.
        if (length < buffer.size()) {
            return std::filesystem::path(std::wstring(buffer.data(), length)).parent_path();
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace platform
