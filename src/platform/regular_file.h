#pragma once

// Reading a whole file that must be an ordinary file on disk. A FIFO, a device, a socket or a
// folder at the path is refused without blocking, and so is a file above a size limit.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace platform::regular_file {

// What to do with a file above the limit: refuse it, or give only its first `limit` bytes.
enum class Larger { Refuse, Cut };

// The bytes of `path` (links followed) when it is a regular file; nullopt otherwise, with the
// reason in `error` (UTF-8, for the user: "não é um arquivo comum", "arquivo grande demais",
// "arquivo não encontrado", ...).
std::optional<std::string> read(const std::filesystem::path& path, std::size_t limit, Larger larger,
                                std::string* error);

}  // namespace platform::regular_file
