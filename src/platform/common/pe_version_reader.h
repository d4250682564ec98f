#pragma once

// A portable reader of the version resource (VS_VERSIONINFO) of Windows executables. Every read
// is checked against the bounds of the data it was given, so any input, however malformed, only
// yields "not found".

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::pe {

// Reads `size` bytes at `offset` into `out`; false when the range is not available.
using ReadAt = std::function<bool(std::uint64_t offset, std::size_t size, std::uint8_t* out)>;

// The raw RT_VERSION resource of the PE image reachable through `read` (total length
// `file_size`), or nullopt when the image has none or is malformed.
std::optional<std::vector<std::uint8_t>> extract_version_resource(const ReadAt& read,
                                                                  std::uint64_t file_size);

// Same, for an image held in memory.
std::optional<std::vector<std::uint8_t>> extract_version_resource(const std::uint8_t* data,
                                                                  std::size_t size);

// Looks up a block of a version resource by its path, for example "\\VarFileInfo\\Translation"
// or "\\StringFileInfo\\040904B0\\ProductName" (keys compared without regard to ASCII case),
// and returns the block's value bytes. "\\" returns the root value (VS_FIXEDFILEINFO).
struct Value {
    std::vector<std::uint8_t> bytes;
    bool is_text = false;  // wType 1: UTF-16LE text
};
std::optional<Value> query_value(const std::vector<std::uint8_t>& resource,
                                 const std::string& sub_block);

// UTF-16LE text up to its first NUL (or the end), as UTF-8. Unpaired surrogates become U+FFFD.
std::string utf16le_to_utf8(const std::uint8_t* data, std::size_t size);

}  // namespace platform::pe
