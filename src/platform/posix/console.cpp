/*
 * Works on descriptors 0 to 2 directly. The startup step fills closed ones with the null device
 * and records in a file-wide flag whether output was among them; reserve() reads that flag, so it
 * has to run later. reserve() then moves the real output to a private descriptor and puts the null
 * device at number 1, and write() sends to the private one until the destructor closes it.
 */
#include "platform/console.h"

#include "platform/error_text.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace platform::console {

namespace {

// Standard output was closed when the program started and is the null device since.
bool output_was_missing = false;

}  // namespace

void open_closed_standard_streams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        // EBADF means that the number is not open; any other outcome leaves the stream as it is.
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        output_was_missing = output_was_missing || fd == STDOUT_FILENO;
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
    // Number 1 stays on the null device; the original output is not put back.
    close(impl_->fd);
}

std::unique_ptr<ReservedOutput> ReservedOutput::reserve() {
    if (output_was_missing) {
        return nullptr;
    }
    // Text still buffered in stdio belongs to the original output; flushed after the switch, it
    // would go to the null device.
    std::fflush(stdout);
    auto impl = std::make_unique<Impl>();
    // The copy gets number 3 or higher, clear of the standard streams, and close-on-exec keeps it
    // out of programs started later.
    impl->fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int null_device = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const bool moved = impl->fd >= 0 && null_device >= 0 && dup2(null_device, STDOUT_FILENO) >= 0;
    if (null_device >= 0) {
        close(null_device);
    }
    if (!moved) {
        if (impl->fd >= 0) {
            close(impl->fd);
        }
        return nullptr;
    }
    return std::unique_ptr<ReservedOutput>(new ReservedOutput(std::move(impl)));
}

bool ReservedOutput::write(std::string_view data, std::string* error) {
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
            if (error) {
                *error = errno_text(written < 0 ? errno : ENOSPC);
            }
            break;
        }
        // A short write is continued: of 10 bytes with 4 accepted, the next turn sends 6.
        data.remove_prefix(static_cast<size_t>(written));
    }
    sigaction(SIGPIPE, &previous, nullptr);
    return ok;
}

void show_error_box(const std::string&, const std::string&) {}

}  // namespace platform::console
