#pragma once

// An installer held unchanged from its checks to its start. While the hold lives, the bytes read
// through path() are the bytes that shell::run_as_admin(hold) starts, whatever happens meanwhile
// at the file's own name: another file renamed over it, a write into it, a link put in its place.
//
// Windows: the file stays open without sharing for writing or deletion, so that nobody can change,
// replace or remove it, and path() is the name the open file resolves to (no link on the way).
// Elsewhere, where an open file cannot be kept from writers, its bytes are copied once into sealed
// memory, which nothing can change, and are read and started from there.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace platform {

class HeldFile {
public:
    // nullptr, with the reason in `error` (UTF-8, for the user), when `file` cannot be held: it
    // is missing, not a regular file, or (Windows) open for writing elsewhere.
    static std::unique_ptr<HeldFile> hold(const std::filesystem::path& file, std::string* error);

    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    // Where the held bytes are read, by this process and by the programs it runs, while the hold
    // lives.
    const std::filesystem::path& path() const { return path_; }
    // The name the file was held by.
    const std::filesystem::path& origin() const { return origin_; }
    // The system's handle of the held bytes: a file descriptor, or a Windows HANDLE.
    std::intptr_t native_handle() const { return handle_; }

private:
    HeldFile(std::filesystem::path origin, std::filesystem::path path, std::intptr_t handle)
        : origin_(std::move(origin)), path_(std::move(path)), handle_(handle) {}

    std::filesystem::path origin_;
    std::filesystem::path path_;
    std::intptr_t handle_;
};

}  // namespace platform
