#include "platform/console.h"

#include "platform/common/utf.h"
#include "platform/error_text.h"

#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

namespace platform::console {
namespace {

std::wstring wide(const std::string& text) {
    const std::u16string units = utf::to_utf16(text);
    return std::wstring(units.begin(), units.end());
}

}  // namespace

// Windows hands out handles, not the lowest free number, so a stream the program was started
// without can never be taken over by a file opened later: there is nothing to do.
void open_closed_standard_streams() {}

std::vector<std::string> arguments(int argc, char** argv) {
    // argv is in the ANSI code page, which cannot hold every name; the wide command line can.
    int count = 0;
    LPWSTR* wide_arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide_arguments) {
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> result;
    for (int i = 0; i < count; ++i) {
        const std::wstring argument(wide_arguments[i]);
        result.push_back(utf::to_utf8(std::u16string(argument.begin(), argument.end())));
    }
    LocalFree(wide_arguments);
    return result;
}

struct ReservedOutput::Impl {
    int fd = -1;
    HANDLE handle = INVALID_HANDLE_VALUE;
};

ReservedOutput::ReservedOutput(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ReservedOutput::~ReservedOutput() {
    _close(impl_->fd);
}

std::unique_ptr<ReservedOutput> ReservedOutput::reserve() {
    std::fflush(stdout);
    const HANDLE original = GetStdHandle(STD_OUTPUT_HANDLE);
    const int out = _fileno(stdout);
    if (original == nullptr || original == INVALID_HANDLE_VALUE || out < 0) {
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->fd = _dup(out);
    if (impl->fd < 0) {
        return nullptr;
    }
    impl->handle = reinterpret_cast<HANDLE>(_get_osfhandle(impl->fd));
    const int null_device = _open("NUL", _O_WRONLY);
    const bool moved = null_device >= 0 && _dup2(null_device, out) == 0;
    if (null_device >= 0) {
        _close(null_device);
    }
    if (!moved) {
        _close(impl->fd);
        return nullptr;
    }
    // The log's console output writes to the process's standard output handle.
    SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(out)));
    return std::unique_ptr<ReservedOutput>(new ReservedOutput(std::move(impl)));
}

bool ReservedOutput::write(std::string_view data, std::string* error) {
    const auto fail = [error](DWORD code) {
        if (error) {
            *error = native_error_text(code);
        }
        return false;
    };
    DWORD mode = 0;
    if (GetConsoleMode(impl_->handle, &mode)) {
        const std::u16string units = utf::to_utf16(data);
        const std::wstring text(units.begin(), units.end());
        DWORD written = 0;
        if (!WriteConsoleW(impl_->handle, text.data(), static_cast<DWORD>(text.size()), &written,
                           nullptr)) {
            return fail(GetLastError());
        }
        return written == text.size() || fail(ERROR_WRITE_FAULT);
    }
    while (!data.empty()) {
        DWORD written = 0;
        if (!WriteFile(impl_->handle, data.data(), static_cast<DWORD>(data.size()), &written,
                       nullptr)) {
            return fail(GetLastError());
        }
        if (written == 0) {
            return fail(ERROR_DISK_FULL);
        }
        data.remove_prefix(written);
    }
    return true;
}

void show_error_box(const std::string& title, const std::string& text) {
    MessageBoxW(nullptr, wide(text).c_str(), wide(title).c_str(),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace platform::console
