/*
 * Reads the version resource of a PE file without any Windows API. The size and read functions
 * each open and parse the file anew through extract, so a caller sizes the buffer with the first
 * and fills it with the second. The translation and string queries then work on that buffer alone
 * and never touch the file.
 */
#include "platform/version_info.h"

#include "platform/common/pe_version_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace platform::version_info {
namespace {

std::optional<std::vector<std::uint8_t>> extract(const std::filesystem::path& file) {
    // Non-blocking, so that a FIFO of that name is refused at once instead of waited on.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    std::optional<std::vector<std::uint8_t>> result;
    // The type is checked on the open descriptor, not the path, so the file tested is the one
    // read.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        pe::ReadAt read = [fd](std::uint64_t offset, std::size_t count, std::uint8_t* out) {
            std::size_t done = 0;
            while (done < count) {
                const ssize_t n =
                    ::pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
                // pread may return fewer bytes than asked, hence the loop; 0 means the file ended
                // before count bytes, which fails the whole read.
                if (n <= 0) {
                    return false;
                }
                done += static_cast<std::size_t>(n);
            }
            return true;
        };
        result = pe::extract_version_resource(read, static_cast<std::uint64_t>(info.st_size));
    }
    ::close(fd);
    return result;
}

}  // namespace

std::size_t size(const std::filesystem::path& file) {
    auto resource = extract(file);
    return resource ? resource->size() : 0;
}

bool read(const std::filesystem::path& file, std::vector<std::uint8_t>& buffer) {
    auto resource = extract(file);
    // The buffer's current size is the capacity: a larger resource is refused with the buffer
    // untouched, a smaller one shrinks it to fit.
    if (!resource || resource->size() > buffer.size()) {
        return false;
    }
    std::memcpy(buffer.data(), resource->data(), resource->size());
    buffer.resize(resource->size());
    return true;
}

std::vector<Translation> translations(const std::vector<std::uint8_t>& buffer) {
    std::vector<Translation> result;
    auto value = pe::query_value(buffer, "\\VarFileInfo\\Translation");
    if (!value) {
        return result;
    }
    // Each entry is two little-endian 16-bit numbers: bytes 09 04 B0 04 give 0x0409 and 0x04B0. A
    // tail shorter than 4 bytes is ignored, so 10 bytes yield two entries.
    for (std::size_t i = 0; i + 4 <= value->bytes.size(); i += 4) {
        const std::uint8_t* p = value->bytes.data() + i;
        result.push_back({static_cast<std::uint16_t>(p[0] | (p[1] << 8)),
                          static_cast<std::uint16_t>(p[2] | (p[3] << 8))});
    }
    return result;
}

std::optional<std::string> query_string(const std::vector<std::uint8_t>& buffer,
                                        const std::string& sub_block) {
    auto value = pe::query_value(buffer, sub_block);
    if (!value) {
        return std::nullopt;
    }
    return pe::utf16le_to_utf8(value->bytes.data(), value->bytes.size());
}

}  // namespace platform::version_info
