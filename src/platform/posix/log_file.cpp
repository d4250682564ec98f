#include "platform/log_file.h"

#include "platform/error_text.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

struct AppendFile::Impl {
    int fd = -1;
    bool created = false;
};

namespace {

// Opens without creating first, so that the caller learns whether the file is new. Non-blocking,
// so that a FIFO without a reader fails at once instead of waiting for one.
int open_append(const std::filesystem::path& path, bool& created) {
    constexpr int FLAGS = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    for (int attempt = 0; attempt < 8; ++attempt) {
        int fd = ::open(path.c_str(), FLAGS);
        if (fd >= 0 || errno != ENOENT) {
            created = false;
            return fd;
        }
        fd = ::open(path.c_str(), FLAGS | O_CREAT | O_EXCL, 0644);
        if (fd >= 0 || errno != EEXIST) {
            created = fd >= 0;
            return fd;
        }
        // Created by another process in between: open that one.
    }
    return -1;
}

// Only a regular file is a log: a FIFO with a reader, a device or a socket would block the
// writes or send the records elsewhere. The writes then block as usual (a full disk is an error,
// not a wait).
bool keep_regular(int fd, std::string* error) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (error) {
            *error = "não é um arquivo comum";
        }
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        if (error) {
            *error = errno_text(errno);
        }
        return false;
    }
    return true;
}

std::string open_error_text(int code) {
    // ENXIO: a FIFO without a reader, or a device that is not there.
    return code == ENXIO || code == ENODEV ? "não é um arquivo comum" : errno_text(code);
}

}  // namespace

AppendFile::AppendFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

AppendFile::~AppendFile() {
    if (impl_ && impl_->fd >= 0) {
        ::close(impl_->fd);
    }
}

std::unique_ptr<AppendFile> AppendFile::open(const std::filesystem::path& path,
                                             std::string* error) {
    bool created = false;
    int fd = open_append(path, created);
    if (fd < 0) {
        if (error) {
            *error = open_error_text(errno);
        }
        return nullptr;
    }
    if (!keep_regular(fd, error)) {
        ::close(fd);
        return nullptr;
    }
    // With a closed standard stream the file could land on descriptor 1 or 2, and console
    // output would then go into the log; keep it above them.
    if (fd <= STDERR_FILENO) {
        int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        const int moved_error = errno;
        ::close(fd);
        if (moved < 0) {
            if (error) {
                *error = errno_text(moved_error);
            }
            return nullptr;
        }
        fd = moved;
    }
    auto impl = std::make_unique<Impl>();
    impl->fd = fd;
    impl->created = created;
    return std::unique_ptr<AppendFile>(new AppendFile(std::move(impl)));
}

std::size_t AppendFile::write(std::string_view data) {
    for (;;) {
        ssize_t written = ::write(impl_->fd, data.data(), data.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        return written > 0 ? static_cast<std::size_t>(written) : 0;
    }
}

bool AppendFile::created() const {
    return impl_->created;
}

std::optional<std::chrono::system_clock::time_point> AppendFile::modification_time() const {
    struct stat info {};
    if (::fstat(impl_->fd, &info) != 0) {
        return std::nullopt;
    }
    const auto since_epoch =
        std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch));
}

bool AppendFile::is_at(const std::filesystem::path& path) const {
    struct stat open_file {};
    struct stat named {};
    if (::fstat(impl_->fd, &open_file) != 0 || ::stat(path.c_str(), &named) != 0) {
        return false;
    }
    return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

bool AppendFile::lock() {
    while (::flock(impl_->fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

void AppendFile::unlock() {
    ::flock(impl_->fd, LOCK_UN);
}

namespace {

bool write_standard(int fd, std::string_view data) {
    // A pipe whose reader is gone would kill the process with SIGPIPE; block it for this
    // thread and swallow the one this write may have raised.
    sigset_t block;
    sigset_t previous;
    sigemptyset(&block);
    sigaddset(&block, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &block, &previous);
    sigset_t pending;
    sigpending(&pending);
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;

    ssize_t written;
    do {
        written = ::write(fd, data.data(), data.size());
    } while (written < 0 && errno == EINTR);
    const bool broken_pipe = written < 0 && errno == EPIPE;

    if (broken_pipe && !was_pending) {
        const timespec no_wait{0, 0};
        sigtimedwait(&block, nullptr, &no_wait);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return written == static_cast<ssize_t>(data.size());
}

}  // namespace

bool write_stdout(std::string_view data) {
    return write_standard(STDOUT_FILENO, data);
}

bool write_stderr(std::string_view data) {
    return write_standard(STDERR_FILENO, data);
}

std::tm local_time(std::time_t time) {
    std::tm result{};
    localtime_r(&time, &result);
    return result;
}

}  // namespace platform
