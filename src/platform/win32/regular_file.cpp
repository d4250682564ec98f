#include "platform/regular_file.h"

#include "platform/error_text.h"

#include <windows.h>

#include <algorithm>

namespace platform::regular_file {
namespace {

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
    }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

std::nullopt_t fail(std::string* error, std::string text) {
    if (error) {
        *error = std::move(text);
    }
    return std::nullopt;
}

std::string system_text(DWORD code) {
    return native_error_text(code);
}

}  // namespace

std::optional<std::string> read(const std::filesystem::path& path, std::size_t limit, Larger larger,
                                std::string* error) {
    const bool refuse_larger = larger == Larger::Refuse;
    const Handle file(CreateFileW(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        return fail(error, system_text(GetLastError()));
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file.get()) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return fail(error, "não é um arquivo comum");
    }
    const unsigned long long size =
        (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (refuse_larger && size > limit) {
        return fail(error, "arquivo grande demais");
    }
    std::string content(static_cast<std::size_t>(std::min<unsigned long long>(size, limit)), '\0');
    std::size_t filled = 0;
    while (filled < content.size()) {
        DWORD got = 0;
        const DWORD wanted =
            static_cast<DWORD>(std::min<std::size_t>(content.size() - filled, 1u << 30));
        if (!ReadFile(file.get(), content.data() + filled, wanted, &got, nullptr)) {
            return fail(error, system_text(GetLastError()));
        }
        if (got == 0) {
            break;
        }
        filled += got;
    }
    content.resize(filled);
    return content;
}

}  // namespace platform::regular_file
