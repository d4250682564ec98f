#include "platform/console.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace platform::console {

void open_closed_standard_streams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The lowest free number is taken, which is `fd` itself: the lower ones are open by now.
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

std::vector<std::string> arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

struct ReservedOutput::Impl {
    int fd = -1;
};

ReservedOutput::ReservedOutput(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ReservedOutput::~ReservedOutput() {
    close(impl_->fd);
}

std::unique_ptr<ReservedOutput> ReservedOutput::reserve() {
    std::fflush(stdout);
    auto impl = std::make_unique<Impl>();
    impl->fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (impl->fd < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        if (impl->fd >= 0) {
            close(impl->fd);
        }
        return nullptr;
    }
    return std::unique_ptr<ReservedOutput>(new ReservedOutput(std::move(impl)));
}

bool ReservedOutput::write(std::string_view data) {
    // A reader that is gone must not end the process with SIGPIPE.
    struct sigaction ignore = {};
    struct sigaction previous = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    bool ok = true;
    while (!data.empty()) {
        const ssize_t written = ::write(impl_->fd, data.data(), data.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            ok = false;
            break;
        }
        data.remove_prefix(static_cast<size_t>(written));
    }
    sigaction(SIGPIPE, &previous, nullptr);
    return ok;
}

void show_error_box(const std::string&, const std::string&) {}

}  // namespace platform::console
