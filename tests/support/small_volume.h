#pragma once

// A small file system of its own (a tmpfs) mounted on a fresh folder for one test, so that a
// test can fill a disk. Mounting needs root; ok() is false elsewhere and the test skips.

#include "support/test_env.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace test_env {

class SmallVolume {
public:
    SmallVolume(const std::string& name, std::int64_t bytes) : folder_(make_dir(name)) {
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        mounted_ =
            geteuid() == 0 && mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }

    ~SmallVolume() {
        if (mounted_ && umount(folder_.c_str()) != 0) {
            umount2(folder_.c_str(), MNT_DETACH);  // a file still open in it
        }
    }

    SmallVolume(const SmallVolume&) = delete;
    SmallVolume& operator=(const SmallVolume&) = delete;

    bool ok() const { return mounted_; }
    const std::filesystem::path& folder() const { return folder_; }

    // Takes all but `bytes` of the free room with a file of its own.
    bool leave_free(std::int64_t bytes) const {
        struct statvfs room {};
        if (statvfs(folder_.c_str(), &room) != 0) {
            return false;
        }
        const std::int64_t free_now = static_cast<std::int64_t>(room.f_bavail) * room.f_frsize;
        if (free_now <= bytes) {
            return true;
        }
        const int fd = ::open((folder_ / "filler").c_str(), O_CREAT | O_WRONLY, 0600);
        const bool filled = fd >= 0 && posix_fallocate(fd, 0, free_now - bytes) == 0;
        if (fd >= 0) {
            ::close(fd);
        }
        return filled;
    }

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
};

}  // namespace test_env
