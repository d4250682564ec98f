#pragma once

// Facts about the running system that the C++ library and Qt do not give in a portable form.

#include <filesystem>
#include <optional>
#include <string>

namespace platform::system {

// Account name of the user who owns the process (UTF-8); nullopt when the query fails.
std::optional<std::string> user_name();

// The system's name and release, one blank between them: "Linux 6.1.0-18-amd64",
// "Windows 10", "Windows 11"; nullopt when the query fails.
std::optional<std::string> os_name_and_release();

// True when the two paths are the same text, compared as the platform compares path names:
// exactly on POSIX systems, without regard to letter case on Windows. The file system is not
// consulted.
bool same_path_name(const std::filesystem::path& a, const std::filesystem::path& b);

// Where the operating-system program `name` ("ping", "netsh", "ipconfig") is started from. On
// Windows its full path in `folder`, by default the system folder (GetSystemDirectoryW), so that
// a file of that name in the program's own folder or the working folder never runs in its place.
// Elsewhere `folder`/`name`, or with no folder the bare name, looked up on PATH.
std::filesystem::path system_program(const std::string& name,
                                     const std::filesystem::path& folder = {});

}  // namespace platform::system
