#include "platform/log_file.h"

#include "platform/common/utf.h"
#include "platform/error_text.h"

#include <windows.h>

namespace platform {

struct AppendFile::Impl {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool created = false;
};

namespace {

bool file_id(HANDLE handle, BY_HANDLE_FILE_INFORMATION* info) {
    return GetFileInformationByHandle(handle, info) != 0;
}

}  // namespace

AppendFile::AppendFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

AppendFile::~AppendFile() {
    if (impl_ && impl_->handle != INVALID_HANDLE_VALUE) {
        CloseHandle(impl_->handle);
    }
}

std::unique_ptr<AppendFile> AppendFile::open(const std::filesystem::path& path,
                                             std::string* error) {
    // Append-only access makes every WriteFile land at the end of the file atomically; the
    // share flags let the other program write, rotate (rename) and delete it meanwhile.
    HANDLE handle = CreateFileW(path.wstring().c_str(), FILE_APPEND_DATA | GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD opened = GetLastError();  // ERROR_ALREADY_EXISTS when the file was there
    if (handle == INVALID_HANDLE_VALUE) {
        if (error) {
            *error = native_error_text(opened);
        }
        return nullptr;
    }
    // Only a file on disk is a log: a pipe or a device would block the writes.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        if (error) {
            *error = "não é um arquivo comum";
        }
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->handle = handle;
    impl->created = opened != ERROR_ALREADY_EXISTS;
    return std::unique_ptr<AppendFile>(new AppendFile(std::move(impl)));
}

std::size_t AppendFile::write(std::string_view data) {
    // A full disk may take part of the data and then fail; what went out is counted either way.
    DWORD written = 0;
    WriteFile(impl_->handle, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
    return written;
}

bool AppendFile::created() const {
    return impl_->created;
}

std::optional<std::chrono::system_clock::time_point> AppendFile::modification_time() const {
    FILETIME written{};
    if (!GetFileTime(impl_->handle, nullptr, nullptr, &written)) {
        return std::nullopt;
    }
    // FILETIME counts 100 ns steps since 1601-01-01; the system clock counts from 1970-01-01.
    constexpr unsigned long long EPOCH_DIFFERENCE = 116444736000000000ULL;
    const unsigned long long ticks =
        (static_cast<unsigned long long>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    const auto since_epoch = std::chrono::duration<long long, std::ratio<1, 10000000>>(
        static_cast<long long>(ticks) - static_cast<long long>(EPOCH_DIFFERENCE));
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch));
}

bool AppendFile::is_at(const std::filesystem::path& path) const {
    HANDLE named = CreateFileW(path.wstring().c_str(), 0,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION open_info{};
    BY_HANDLE_FILE_INFORMATION named_info{};
    bool same = file_id(impl_->handle, &open_info) && file_id(named, &named_info) &&
                open_info.dwVolumeSerialNumber == named_info.dwVolumeSerialNumber &&
                open_info.nFileIndexHigh == named_info.nFileIndexHigh &&
                open_info.nFileIndexLow == named_info.nFileIndexLow;
    CloseHandle(named);
    return same;
}

// Windows byte-range locks are mandatory, so the lock sits on a byte far past any real end of
// file, where it never blocks the other program's appends.
constexpr DWORD LOCK_OFFSET_HIGH = 0x7FFFFFFF;

bool AppendFile::lock() {
    OVERLAPPED overlapped{};
    overlapped.OffsetHigh = LOCK_OFFSET_HIGH;
    return LockFileEx(impl_->handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &overlapped) != 0;
}

void AppendFile::unlock() {
    OVERLAPPED overlapped{};
    overlapped.OffsetHigh = LOCK_OFFSET_HIGH;
    UnlockFileEx(impl_->handle, 0, 1, 0, &overlapped);
}

namespace {

bool write_standard(DWORD stream, std::string_view data) {
    // A windowed program has no console: the handle is null and the record is dropped.
    HANDLE out = GetStdHandle(stream);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD mode = 0;
    if (GetConsoleMode(out, &mode)) {
        // A console shows bytes in its own code page; text in UTF-16 comes out right in any.
        const std::u16string units = utf::to_utf16(data);
        const std::wstring text(units.begin(), units.end());
        DWORD written = 0;
        return WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &written,
                             nullptr) &&
               written == text.size();
    }
    // Redirected to a file or a pipe: the UTF-8 bytes as they are.
    DWORD written = 0;
    if (!WriteFile(out, data.data(), static_cast<DWORD>(data.size()), &written, nullptr)) {
        return false;
    }
    return written == data.size();
}

}  // namespace

bool write_stdout(std::string_view data) {
    return write_standard(STD_OUTPUT_HANDLE, data);
}

bool write_stderr(std::string_view data) {
    return write_standard(STD_ERROR_HANDLE, data);
}

std::tm local_time(std::time_t time) {
    std::tm result{};
    localtime_s(&result, &time);
    return result;
}

}  // namespace platform
