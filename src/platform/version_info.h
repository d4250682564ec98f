#pragma once

// Version information of an executable (the VS_VERSIONINFO resource), in the three steps of the
// Windows API: size, read, query. On Windows these are GetFileVersionInfoSizeW,
// GetFileVersionInfoW and VerQueryValueW; elsewhere a bounds-checked reader of the PE format.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform::version_info {

// Size of the buffer that read() needs; 0 when the file has no version information.
std::size_t size(const std::filesystem::path& file);

// Fills `buffer` (already sized by the caller from size()) with the version information.
bool read(const std::filesystem::path& file, std::vector<std::uint8_t>& buffer);

struct Translation {
    std::uint16_t language;
    std::uint16_t code_page;
};

// Entries of "\VarFileInfo\Translation"; empty when the query yields nothing.
std::vector<Translation> translations(const std::vector<std::uint8_t>& buffer);

// Text value of a string block such as "\StringFileInfo\040904B0\ProductName", as UTF-8 up to
// its first NUL; nullopt when the query fails.
std::optional<std::string> query_string(const std::vector<std::uint8_t>& buffer,
                                        const std::string& sub_block);

}  // namespace platform::version_info
