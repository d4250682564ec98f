#include "platform/shell.h"

#include "platform/error_text.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

extern char** environ;

namespace platform::shell {
namespace {

std::string launch_failure(int err) {
    return std::string("não foi possível iniciar o processo: ") + errno_text(err);
}

// In the grandchild: the standard streams go to /dev/null, then the program replaces this
// process. A failed exec is reported through `report`.
[[noreturn]] void exec_program(const std::string& path, int descriptor, int report) {
    const int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
        ::dup2(null_fd, 0);
        ::dup2(null_fd, 1);
        ::dup2(null_fd, 2);
        if (null_fd > 2) {
            ::close(null_fd);  // the program gets the three streams and no fourth copy
        }
    }
    char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
    if (descriptor >= 0) {
        // A script is read by its interpreter through the descriptor, which must therefore
        // outlive the exec.
        ::fcntl(descriptor, F_SETFD, 0);
        ::fexecve(descriptor, argv, environ);
    } else {
        ::execv(path.c_str(), argv);
    }
    const int err = errno;
    (void)!::write(report, &err, sizeof err);
    ::_exit(127);
}

// In the intermediate child: a new session, then a grandchild that nobody waits for.
[[noreturn]] void start_in_new_session(const std::string& path, int descriptor, int report) {
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild < 0) {
        const int err = errno;
        (void)!::write(report, &err, sizeof err);
        ::_exit(1);
    }
    if (grandchild == 0) {
        exec_program(path, descriptor, report);
    }
    ::_exit(0);
}

// In the parent: waits for the intermediate child, then for the grandchild's exec. The error
// the pipe reports, nothing when the exec closed it.
std::optional<int> launch_error(pid_t child, int report) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int err = 0;
    ssize_t n;
    while ((n = ::read(report, &err, sizeof err)) < 0 && errno == EINTR) {
    }
    if (n == static_cast<ssize_t>(sizeof err)) {
        return err;
    }
    return std::nullopt;
}

// Starts `path` detached, in a session of its own; with `descriptor` (>= 0) the program is the
// file open there, and `path` only what it is told its name is.
LaunchResult start_detached(const std::string& path, int descriptor) {
    LaunchResult result;
    // The grandchild reports a failed exec through this pipe; a successful exec closes it.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        result.error = launch_failure(errno);
        return result;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        const int err = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        result.error = launch_failure(err);
        return result;
    }
    if (child == 0) {
        ::close(fds[0]);
        start_in_new_session(path, descriptor, fds[1]);
    }
    ::close(fds[1]);
    const std::optional<int> error = launch_error(child, fds[0]);
    ::close(fds[0]);
    if (error) {
        result.error = launch_failure(*error);
        return result;
    }
    result.started = true;
    return result;
}

}  // namespace

LaunchResult run_as_admin(const std::filesystem::path& file) {
    return start_detached(file.string(), -1);
}

LaunchResult run_as_admin(const HeldFile& file) {
    return start_detached(file.origin().string(), static_cast<int>(file.native_handle()));
}

}  // namespace platform::shell
