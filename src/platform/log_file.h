#pragma once

// Operating-system pieces of the log handlers: a file that several processes append to at once
// (each record one system call, so lines never interleave), the console, and local time.

#include <chrono>
#include <cstddef>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class AppendFile {
public:
    // Opens (creating when missing) `path` for appending, shared with other writers and with
    // processes that rename or delete it. Returns nullptr and fills `error` on failure.
    static std::unique_ptr<AppendFile> open(const std::filesystem::path& path, std::string* error);

    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Appends `data` with one write call. Returns how many bytes went out: all of them, fewer
    // when the disk is full or the file size limit is reached, 0 when the write failed.
    std::size_t write(std::string_view data);

    // True when open() created the file (it did not exist before).
    bool created() const;

    // Last modification of the open file itself, whatever its path names by now.
    std::optional<std::chrono::system_clock::time_point> modification_time() const;

    // True while `path` still names this open file (false once another process moved it away).
    bool is_at(const std::filesystem::path& path) const;

    // Exclusive lock held between processes while the file is rotated; blocks until granted.
    bool lock();
    void unlock();

    struct Impl;

private:
    explicit AppendFile(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Writes UTF-8 `data` to the standard output stream with one call. False when the process has no
// usable standard output (closed, a pipe nobody reads, no console); never raises a signal. A
// Windows console gets the text in UTF-16 (right in any code page), a file or pipe the bytes.
bool write_stdout(std::string_view data);
// The same for the standard error stream.
bool write_stderr(std::string_view data);

// Local broken-down time of `time`, thread-safe.
std::tm local_time(std::time_t time);

}  // namespace platform
