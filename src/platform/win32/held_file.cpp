#include "platform/held_file.h"

#include "platform/error_text.h"
#include "platform/win32/handle.h"

#include <windows.h>

#include <vector>

namespace platform {
namespace {

// "\\?\C:\..." as "C:\...", "\\?\UNC\server\share\..." as "\\server\share\...": the shell starts
// programs by their ordinary names.
std::wstring ordinary_name(std::wstring name) {
    const std::wstring unc = L"\\\\?\\UNC\\";
    const std::wstring local = L"\\\\?\\";
    if (name.compare(0, unc.size(), unc) == 0) {
        return L"\\\\" + name.substr(unc.size());
    }
    if (name.compare(0, local.size(), local) == 0) {
        return name.substr(local.size());
    }
    return name;
}

// The name that the open file resolves to, through every link and junction; empty when the
// system cannot tell it.
std::wstring final_name(HANDLE file) {
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD length = GetFinalPathNameByHandleW(
            file, buffer.data(), static_cast<DWORD>(buffer.size()), VOLUME_NAME_DOS);
        if (length == 0) {
            return {};
        }
        if (length < buffer.size()) {
            return ordinary_name(std::wstring(buffer.data(), length));
        }
        buffer.resize(length + 1);
    }
    return {};
}

}  // namespace

std::unique_ptr<HeldFile> HeldFile::hold(const std::filesystem::path& file, std::string* error) {
    const auto fail = [&](std::string reason) {
        if (error) {
            *error = std::move(reason);
        }
        return std::unique_ptr<HeldFile>();
    };
    // Shared for reading only: nobody may write, rename or remove it while it is held, and
    // starting a program only reads it.
    win32::Handle handle(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle.get() == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_SHARING_VIOLATION) {
            return fail("o instalador está aberto por outro programa");
        }
        return fail("não foi possível abrir o instalador: " + native_error_text(code));
    }
    if (GetFileType(handle.get()) != FILE_TYPE_DISK) {
        return fail("o instalador não é um arquivo comum");
    }
    // A folder in the name cannot be renamed while a file in it is open; a link or junction on
    // the way could still be pointed elsewhere, so the held file is named without any.
    const std::wstring name = final_name(handle.get());
    if (name.empty()) {
        return fail("não foi possível abrir o instalador: " + native_error_text(GetLastError()));
    }
    return std::unique_ptr<HeldFile>(new HeldFile(
        file, std::filesystem::path(name), reinterpret_cast<std::intptr_t>(handle.release())));
}

HeldFile::~HeldFile() {
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace platform
