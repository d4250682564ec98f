#pragma once

#include <filesystem>

namespace platform {

// Folder that holds the running program's executable.
std::filesystem::path executable_dir();

}  // namespace platform
