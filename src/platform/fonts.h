#pragma once

// Font files that stand in for the Windows fonts on a system without a Windows font folder.

#include <filesystem>
#include <vector>

namespace platform::fonts {

// In the order to try them, a metric-compatible Arial first; empty where the Windows fonts
// are the system's own.
std::vector<std::filesystem::path> stand_ins();

}  // namespace platform::fonts
