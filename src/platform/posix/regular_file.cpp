#include "platform/regular_file.h"

#include "platform/error_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform::regular_file {
namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

private:
    int fd_;
};

std::nullopt_t fail(std::string* error, std::string text) {
    if (error) {
        *error = std::move(text);
    }
    return std::nullopt;
}

std::string system_text(int code) {
    return code == ENOTDIR ? errno_text(ENOENT) : errno_text(code);
}

}  // namespace

std::optional<std::string> read(const std::filesystem::path& path, std::size_t limit, Larger larger,
                                std::string* error) {
    const bool refuse_larger = larger == Larger::Refuse;
    // Non-blocking, so that opening a FIFO returns at once instead of waiting for a writer.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) {
        return fail(error, system_text(errno));
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        return fail(error, system_text(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return fail(error, "não é um arquivo comum");
    }
    if (refuse_larger && static_cast<unsigned long long>(info.st_size) > limit) {
        return fail(error, "arquivo grande demais");
    }
    std::string content;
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

}  // namespace platform::regular_file
