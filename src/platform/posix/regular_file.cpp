/*
 * Reads whole regular files into memory up to a limit, and keeps lock files that exist only while
 * someone holds them. Paths are opened without blocking, and what they turned out to be is decided
 * by fstat on the open descriptor, so a name swapped in between cannot change the answer.
 * FileLock::take builds on open_own for the descriptor and on still_at to confirm that the locked
 * file still has its name; the destructor asks still_at again before it unlinks. Failures come
 * back as values with an optional text, not as exceptions thrown here.
 */
#include "platform/regular_file.h"

#include "platform/error_text.h"
#include "platform/posix/descriptor.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform::regular_file {
namespace {

using platform::posix::Descriptor;

// Returns nullopt so that a caller can report and leave in one statement; a null error just drops
// the text.
std::nullopt_t fail(std::string* error, std::string text) {
    if (error) {
        *error = std::move(text);
    }
    return std::nullopt;
}

// ENOTDIR means a parent in the path is not a folder, so the file cannot exist: it gets the same
// text as a missing one.
std::string system_text(int code) {
    return code == ENOTDIR ? errno_text(ENOENT) : errno_text(code);
}

}  // namespace

std::optional<std::string> read(const std::filesystem::path& path, std::size_t limit, Larger larger,
                                std::string* error, Links links) {
    const bool refuse_larger = larger == Larger::Refuse;
    const bool refuse_links = links == Links::Refuse;
    // Non-blocking, so that opening a FIFO returns at once instead of waiting for a writer.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                                                   (refuse_links ? O_NOFOLLOW : 0)));
    if (file.get() < 0) {
        return fail(error,
                    errno == ELOOP && refuse_links ? "não é um arquivo comum" : system_text(errno));
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        return fail(error, system_text(errno));
    }
    // O_NOFOLLOW stops only symbolic links; a hard link opens normally and shows up just as a link
    // count above 1.
    if (!S_ISREG(info.st_mode) || (refuse_links && info.st_nlink > 1)) {
        return fail(error, "não é um arquivo comum");
    }
    if (refuse_larger && static_cast<unsigned long long>(info.st_size) > limit) {
        return fail(error, "arquivo grande demais");
    }
    std::string content;
    // Only a hint: the loop below reads to the end of the file whatever size fstat gave.
    content.reserve(std::min<std::size_t>(limit, static_cast<std::size_t>(info.st_size)));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(error, system_text(errno));
        }
        if (got == 0) {
            return content;
        }
        // The file may have grown since fstat.
        const std::size_t room = limit - content.size();
        // content never exceeds limit, so room cannot wrap around. With limit 100000, a first read
        // of 65536 leaves room 34464; a second of 40000 is then refused or cut to 34464. A file of
        // exactly limit bytes passes, as got equals room and the next read gives 0.
        if (static_cast<std::size_t>(got) > room) {
            if (refuse_larger) {
                return fail(error, "arquivo grande demais");
            }
            content.append(buffer, room);
            return content;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

// Creates the file when missing and never truncates an existing one. On Found::Own the caller must
// close result.descriptor.
OwnFile open_own(const std::filesystem::path& path) {
    OwnFile result;
    // O_NONBLOCK: a FIFO at the path must not wait for a writer; regular files ignore it.
    Descriptor file(::open(
        path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644));
    if (file.get() < 0) {
        const int code = errno;
        if (code == ELOOP) {
            result.found = Found::Link;
        } else if (code == EISDIR) {
            result.found = Found::Folder;
        } else if (code == ENXIO || code == EOPNOTSUPP) {
            result.found = Found::Other;  // a socket, or a device without a driver
        } else {
            result.error = system_text(code);
        }
        return result;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        result.error = system_text(errno);
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.found = S_ISDIR(info.st_mode) ? Found::Folder : Found::Other;
        return result;
    }
    if (info.st_nlink > 1) {
        result.found = Found::Link;
        return result;
    }
    ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
    result.found = Found::Own;
    result.descriptor = file.release();
    return result;
}

// A read-only descriptor is enough for fsync, and the type is not checked, so a folder can be
// synced too.
bool sync_to_disk(const std::filesystem::path& path, std::string* error) {
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() >= 0 && ::fsync(file.get()) == 0) {
        return true;
    }
    if (error) {
        *error = system_text(errno);
    }
    return false;
}

// Device and inode together identify a file. lstat keeps a symbolic link at path from counting as
// the file it points to.
bool still_at(int descriptor, const std::filesystem::path& path) {
    struct stat open_file {};
    struct stat named {};
    return ::fstat(descriptor, &open_file) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

// outcome, found and error must not be null.
std::unique_ptr<FileLock> FileLock::take(const std::filesystem::path& path, Outcome* outcome,
                                         Found* found, std::string* error) {
    // The holder removes the file before it lets go, so a lock taken on a file that has just
    // lost its name is worth nothing: take it again on the file that the name gives now.
    for (int attempt = 0; attempt < 8; ++attempt) {
        OwnFile own = open_own(path);
        *found = own.found;
        if (own.found != Found::Own) {
            *outcome = Outcome::NotOwn;
            *error = own.error;
            return nullptr;
        }
        Descriptor file(own.descriptor);
        // flock belongs to the open file, not the process, so a second take in the same process
        // also gets Busy.
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) {
                *outcome = Outcome::Busy;
            } else {
                *outcome = Outcome::NotOwn;
                *found = Found::Failed;
                *error = system_text(errno);
            }
            return nullptr;
        }
        if (still_at(file.get(), path)) {
            *outcome = Outcome::Held;
            return std::unique_ptr<FileLock>(new FileLock(path, file.release()));
        }
    }
    *outcome = Outcome::Busy;
    // Eight files in a row lost their name before they could be confirmed; found still says Own
    // here.
    return nullptr;
}

FileLock::FileLock(std::filesystem::path path, int descriptor)
    : path_(std::move(path)), descriptor_(descriptor) {}

// If path now names another file, that file is left alone. Closing the descriptor ends the lock.
FileLock::~FileLock() {
    // Removed while still held, so nobody can lock it in between and lose it to our removal.
    if (still_at(descriptor_, path_)) {
        ::unlink(path_.c_str());
    }
    ::close(descriptor_);
}

}  // namespace platform::regular_file
