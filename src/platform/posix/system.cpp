/*
 * Looks up the effective user and the system through POSIX calls, giving nullopt on failure, and
 * builds and compares paths as plain text.
 */
#include "platform/system.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <vector>

namespace platform::system {

std::optional<std::string> user_name() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when there is no fixed limit; 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user id without an entry still returns 0 but leaves found null.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_name) {
        return std::nullopt;
    }
    return std::string(found->pw_name);
}

std::filesystem::path system_program(const std::string& name, const std::filesystem::path& folder) {
    return folder.empty() ? std::filesystem::path(name) : folder / name;
}

std::optional<std::string> os_name_and_release() {
    utsname names{};
    if (uname(&names) != 0) {
        return std::nullopt;
    }
    return std::string(names.sysname) + " " + names.release;
}

bool same_path_name(const std::filesystem::path& a, const std::filesystem::path& b) {
    // Compares spelling only: "a//b" and "a/b" differ here, though path's own == finds them equal.
    return a.native() == b.native();
}

}  // namespace platform::system
