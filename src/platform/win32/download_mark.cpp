/*
 * Writes the text built by zone_identifier into a named stream attached to the downloaded file,
 * and reports either success or a Portuguese message with the Windows error number.
 */
#include "platform/download_mark.h"

#include <windows.h>

#include <string>

namespace platform::download_mark {

Result mark_from_internet(const std::filesystem::path& file, const std::string& host_url,
                          const std::string& referrer_url) {
    Result result;
    const std::wstring stream = file.wstring() + L":Zone.Identifier";
    const std::string text = zone_identifier(host_url, referrer_url);
    // CREATE_ALWAYS replaces a mark left by an earlier download, and share mode 0 keeps others out
    // of the stream until it is closed.
    HANDLE handle = CreateFileW(stream.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        result.error = "não foi possível criar o fluxo Zone.Identifier (erro " +
                       std::to_string(GetLastError()) + ")";
        return result;
    }
    DWORD written = 0;
    const BOOL ok =
        WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    // Read before CloseHandle, which may overwrite the thread's last error.
    const DWORD error = GetLastError();
    CloseHandle(handle);
    if (!ok || written != text.size()) {
        result.error =
            "não foi possível gravar o fluxo Zone.Identifier (erro " + std::to_string(error) + ")";
        return result;
    }
    result.written = true;
    return result;
}

}  // namespace platform::download_mark
