/*
 * Reads, creates, flushes and locks files while making sure that the path names an ordinary file.
 * Checks are made on the open handle and not on the path, so they describe the very file that is
 * then used. The lock builds on the other parts: it opens or creates the file, locks its first
 * byte, and then confirms that the path still leads to that file. Releasing it deletes the file
 * first and unlocks it afterwards, so those taking the lock must expect the name to vanish or
 * change between their steps.
 */
#include "platform/regular_file.h"

#include "platform/error_text.h"
#include "platform/win32/handle.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdint>

namespace platform::regular_file {
namespace {

using platform::win32::Handle;

std::nullopt_t fail(std::string* error, std::string text) {
    if (error) {
        *error = std::move(text);
    }
    return std::nullopt;
}

std::string system_text(DWORD code) {
    return native_error_text(code);
}

// Lets others read, write, rename or delete the file while it is open here. The delete right is
// also needed by ~FileLock, which deletes the file while its own descriptor is still open.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A symbolic link or junction (opened as itself), or a file with a second name.
bool is_link(const BY_HANDLE_FILE_INFORMATION& info) {
    return (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || info.nNumberOfLinks > 1;
}

// What stands at a path that could not be opened as a file.
Found found_at(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return Found::Failed;
    }
    // Tested before the folder bit, because a junction or a link to a folder carries both
    // attributes and must be reported as a link.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        return Found::Link;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? Found::Folder : Found::Failed;
}

// A file index is unique only within its volume, so the volume serial number has to match as well.
bool same_file(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

std::optional<std::string> read(const std::filesystem::path& path, std::size_t limit, Larger larger,
                                std::string* error, Links links) {
    const bool refuse_larger = larger == Larger::Refuse;
    const bool refuse_links = links == Links::Refuse;
    // Without FILE_FLAG_OPEN_REPARSE_POINT, Windows follows a link and the checks below see its
    // target. With it the link itself is opened, and is_link can refuse it.
    const Handle file(CreateFileW(
        path.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | (refuse_links ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        return fail(error, system_text(GetLastError()));
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file.get()) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (refuse_links && is_link(info))) {
        return fail(error, "não é um arquivo comum");
    }
    const unsigned long long size =
        (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (refuse_larger && size > limit) {
        return fail(error, "arquivo grande demais");
    }
    // Unless larger files are refused, only the beginning is read: 100 bytes with a limit of 40
    // give the first 40.
    std::string content(static_cast<std::size_t>(std::min<unsigned long long>(size, limit)), '\0');
    std::size_t filled = 0;
    while (filled < content.size()) {
        DWORD got = 0;
        // ReadFile takes a 32-bit count, so big files are read in pieces of at most 1 GiB.
        const DWORD wanted =
            static_cast<DWORD>(std::min<std::size_t>(content.size() - filled, 1u << 30));
        if (!ReadFile(file.get(), content.data() + filled, wanted, &got, nullptr)) {
            return fail(error, system_text(GetLastError()));
        }
        // The file became shorter after its size was taken; the resize below drops the part that
        // was not filled.
        if (got == 0) {
            break;
        }
        filled += got;
    }
    content.resize(filled);
    return content;
}

// Opens the file for reading and writing, creating it if missing. A descriptor is handed out only
// with Found::Own, and the caller must then close it; on the other paths the handle is closed
// here.
OwnFile open_own(const std::filesystem::path& path) {
    OwnFile result;
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than what it points to.
    Handle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, SHARE_ALL, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                            nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        // Saved at once, because found_at makes system calls that can replace the last error. A
        // folder also ends up here, since CreateFileW does not open one without
        // FILE_FLAG_BACKUP_SEMANTICS.
        const DWORD code = GetLastError();
        result.found = found_at(path);
        if (result.found == Found::Failed) {
            result.error = system_text(code);
        }
        return result;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file.get()) != FILE_TYPE_DISK) {
        result.found = Found::Other;
        return result;
    }
    if (!GetFileInformationByHandle(file.get(), &info)) {
        result.error = system_text(GetLastError());
        return result;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        result.found = Found::Folder;
        return result;
    }
    if (is_link(info)) {
        result.found = Found::Link;
        return result;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(file.get()), 0);
    if (descriptor < 0) {
        // _open_osfhandle reports failure through errno, not GetLastError, so a fixed code
        // supplies the text.
        result.error = system_text(ERROR_TOO_MANY_OPEN_FILES);
        return result;
    }
    file.release();  // closed with the descriptor from now on
    result.found = Found::Own;
    result.descriptor = descriptor;
    return result;
}

bool sync_to_disk(const std::filesystem::path& path, std::string* error) {
    // FlushFileBuffers needs a handle with write access, even though nothing is written through
    // this one.
    const Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (file.get() != INVALID_HANDLE_VALUE && FlushFileBuffers(file.get())) {
        return true;
    }
    if (error) {
        *error = system_text(GetLastError());
    }
    return false;
}

// Tells whether path still names the file open as descriptor. It is false if that file is marked
// for deletion, or if the name is gone or belongs to another file.
bool still_at(int descriptor, const std::filesystem::path& path) {
    const auto own = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    BY_HANDLE_FILE_INFORMATION open_file{};
    FILE_STANDARD_INFO standard{};
    if (own == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(own, &open_file) ||
        !GetFileInformationByHandleEx(own, FileStandardInfo, &standard, sizeof standard) ||
        standard.DeletePending) {
        return false;
    }
    // Attribute access is enough to compare identities. The flags open a link or a folder itself,
    // so whatever has taken the name is compared and found different.
    const Handle named(
        CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    return named.get() != INVALID_HANDLE_VALUE && GetFileInformationByHandle(named.get(), &info) &&
           same_file(open_file, info);
}

// Tries up to 8 times, 10 ms apart, so at most about 70 ms are spent waiting. A lock held by
// someone else ends the attempts at once with Busy. Unlike in read, the three output pointers must
// not be null.
std::unique_ptr<FileLock> FileLock::take(const std::filesystem::path& path, Outcome* outcome,
                                         Found* found, std::string* error) {
    // The holder deletes the file before it lets go. Until its handle is closed, the name may
    // still be refused (access denied) or name a file on its way out: try again shortly.
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (attempt > 0) {
            Sleep(10);
        }
        OwnFile own = open_own(path);
        *found = own.found;
        *error = own.error;
        if (own.found == Found::Failed) {
            *outcome = Outcome::NotOwn;
            continue;
        }
        if (own.found != Found::Own) {
            *outcome = Outcome::NotOwn;
            return nullptr;
        }
        const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(own.descriptor));
        OVERLAPPED start{};
        // Locks one byte at offset 0. Windows allows a lock beyond the end of a file, so this
        // works on an empty one too. FAIL_IMMEDIATELY returns instead of waiting for the holder.
        if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                        &start)) {
            const DWORD code = GetLastError();
            _close(own.descriptor);
            if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) {
                *outcome = Outcome::Busy;
            } else {
                *outcome = Outcome::NotOwn;
                *found = Found::Failed;
                *error = system_text(code);
            }
            return nullptr;
        }
        // The previous holder may have deleted the file after it was opened here but before it was
        // locked. Such a lock protects nothing, as the next caller would create and lock a new
        // file under the same name, so it is dropped and the attempt repeated.
        if (still_at(own.descriptor, path)) {
            *outcome = Outcome::Held;
            return std::unique_ptr<FileLock>(new FileLock(path, own.descriptor));
        }
        _close(own.descriptor);
        *outcome = Outcome::Busy;
    }
    return nullptr;
}

FileLock::FileLock(std::filesystem::path path, int descriptor)
    : path_(std::move(path)), descriptor_(descriptor) {}

FileLock::~FileLock() {
    // Deleted while still held, so nobody can lock it in between and lose it to our deletion.
    if (still_at(descriptor_, path_)) {
        DeleteFileW(path_.c_str());
    }
    OVERLAPPED start{};
    // The range must be the one locked in take: one byte at offset 0. Closing the descriptor
    // afterwards also closes the underlying handle.
    UnlockFileEx(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor_)), 0, 1, 0, &start);
    _close(descriptor_);
}

}  // namespace platform::regular_file
