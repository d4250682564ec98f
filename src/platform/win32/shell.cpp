#include "platform/shell.h"

// windows.h first: shellapi.h depends on its types.
#include <windows.h>

#include <shellapi.h>

namespace platform::shell {

LaunchResult run_as_admin(const std::filesystem::path& file) {
    LaunchResult result;
    const HINSTANCE code =
        ShellExecuteW(nullptr, L"runas", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    const INT_PTR value = reinterpret_cast<INT_PTR>(code);
    if (value <= 32) {
        result.error = "ShellExecute retornou " + std::to_string(static_cast<long long>(value));
        return result;
    }
    result.started = true;
    return result;
}

LaunchResult run_as_admin(const HeldFile& file) {
    // Nobody can change the file while it is held, and its path names it without any link.
    return run_as_admin(file.path());
}

}  // namespace platform::shell
