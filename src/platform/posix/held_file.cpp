/*
 * Copies an installer into an anonymous memory file, seals it and hands out a /proc path to the
 * copy. hold() checks the source, copies its bytes and permission bits, adds the seals and reopens
 * the copy read-only; the write seal has to follow the copying, which it would otherwise block.
 * The source and the writable descriptor close when hold() returns, while the object owns the
 * read-only one until its destructor.
 */
#include "platform/held_file.h"

#include "platform/error_text.h"
#include "platform/posix/descriptor.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace platform {
namespace {

using platform::posix::Descriptor;

std::string failure(const char* what, int code) {
    return std::string(what) + ": " + errno_text(code);
}

bool copy_all(int from, int to) {
    std::vector<char> block(1 << 20);
    for (;;) {
        const ssize_t got = ::read(from, block.data(), block.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero is the end of the file and counts as success; a negative result is a read error.
        if (got <= 0) {
            return got == 0;
        }
        // write() may take less than asked: of 1000 bytes with 600 taken, the next turn sends the
        // remaining 400.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put =
                ::write(to, block.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put <= 0) {
                return false;
            }
            done += put;
        }
    }
}

}  // namespace

std::unique_ptr<HeldFile> HeldFile::hold(const std::filesystem::path& file, std::string* error) {
    const auto fail = [&](std::string reason) {
        if (error) {
            *error = std::move(reason);
        }
        return std::unique_ptr<HeldFile>();
    };
    // Without O_NONBLOCK, opening a FIFO that has no writer would wait here, before the
    // regular-file check can reject it.
    const Descriptor source(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (source.get() < 0 || ::fstat(source.get(), &info) != 0) {
        return fail(failure("não foi possível abrir o instalador", errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return fail("o instalador não é um arquivo comum");
    }
    const Descriptor copy(::memfd_create("installer", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (copy.get() < 0) {
        return fail(failure("não foi possível guardar o instalador", errno));
    }
    // The copy may run only when the file itself may.
    if (!copy_all(source.get(), copy.get()) || ::fchmod(copy.get(), info.st_mode & 07777) != 0 ||
        ::fcntl(copy.get(), F_ADD_SEALS,
                F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        return fail(failure("não foi possível guardar o instalador", errno));
    }
    // A program cannot start while a descriptor open for writing exists; the sealed bytes are
    // kept through a read-only one.
    const std::string own = "/proc/self/fd/" + std::to_string(copy.get());
    const int read_only = ::open(own.c_str(), O_RDONLY | O_CLOEXEC);
    if (read_only < 0) {
        return fail(failure("não foi possível guardar o instalador", errno));
    }
    // The process number stands in place of `self`, which in another program would lead to that
    // program's own descriptors.
    const std::string seen =
        "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(read_only);
    return std::unique_ptr<HeldFile>(new HeldFile(file, seen, read_only));
}

HeldFile::~HeldFile() {
    ::close(static_cast<int>(handle_));
}

}  // namespace platform
