#pragma once

// Reading a whole file that must be an ordinary file on disk. A FIFO, a device, a socket or a
// folder at the path is refused without blocking, and so is a file above a size limit.
//
// Files of our own beside a download (the bytes received so far, what describes them, the lock)
// are opened without following links, so that a link planted at their path never lets us read
// or write anything else, and are locked with the system's own file locks.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform::regular_file {

// What to do with a file above the limit: refuse it, or give only its first `limit` bytes.
enum class Larger { Refuse, Cut };

// Whether a link at the path is followed, or refused as "não é um arquivo comum": a symbolic
// link, a junction or a file with more than one name (a hard link).
enum class Links { Follow, Refuse };

// The bytes of `path` when it is a regular file; nullopt otherwise, with the reason in `error`
// (UTF-8, for the user: "não é um arquivo comum", "arquivo grande demais", "arquivo não
// encontrado", ...).
std::optional<std::string> read(const std::filesystem::path& path, std::size_t limit, Larger larger,
                                std::string* error, Links links = Links::Follow);

// What stands at a path where a file of our own is wanted.
enum class Found {
    Own,     // a regular file with a single name (now open)
    Link,    // a symbolic link, a junction or a file with more than one name
    Folder,  // a folder
    Other,   // a FIFO, a device, a socket
    Failed,  // nothing could be opened or created; the reason is in `error`
};

struct OwnFile {
    Found found = Found::Failed;
    // With Found::Own, a C runtime file descriptor open for reading and writing (the caller
    // closes it); -1 otherwise.
    int descriptor = -1;
    std::string error;  // UTF-8, for the user, with Found::Failed
};

// Opens `path` for reading and writing, creating it when missing, without following a link and
// without blocking. Anything but a regular file with a single name is reported and left as it
// is.
OwnFile open_own(const std::filesystem::path& path);

// Makes the content written to the file at `path` (itself, not through a link) reach the disk;
// false with the reason in `error` (UTF-8, for the user) otherwise.
bool sync_to_disk(const std::filesystem::path& path, std::string* error);

// True while `path` itself (not through a link) names the file open as `descriptor`.
bool still_at(int descriptor, const std::filesystem::path& path);

// An exclusive lock on a file of our own, held by the system for this process: it ends with the
// process however the process ends, and the file's content means nothing. Destroying it removes
// the file and releases the lock.
class FileLock {
public:
    enum class Outcome { Held, Busy, NotOwn };

    // Tries once, without waiting, to lock the file at `path` (opened as open_own does). With
    // Outcome::NotOwn, `found` says what stands at the path, and `error` why with Found::Failed.
    static std::unique_ptr<FileLock> take(const std::filesystem::path& path, Outcome* outcome,
                                          Found* found, std::string* error);

    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    FileLock(std::filesystem::path path, int descriptor);
    std::filesystem::path path_;
    int descriptor_;
};

}  // namespace platform::regular_file
