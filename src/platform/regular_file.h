#pragma once

// Reading a whole file that must be an ordinary file on disk. A FIFO, a device, a socket or a
// folder at the path is refused without blocking, and so is a file above a size limit.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace platform::regular_file {

// The bytes of `path` (links followed) when it is a regular file of at most `limit` bytes;
// nullopt otherwise, with the reason in `error` (UTF-8, for the user: "não é um arquivo comum",
// "arquivo grande demais", or the system's own text).
std::optional<std::string> read(const std::filesystem::path& path, std::size_t limit,
                                std::string* error);

// At most the first `count` bytes of `path` when it is a regular file, whatever its size.
std::optional<std::string> read_prefix(const std::filesystem::path& path, std::size_t count,
                                       std::string* error);

}  // namespace platform::regular_file
