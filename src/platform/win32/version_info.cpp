/*
 * Reads the version resource of a Windows executable. The caller asks size for the number of
 * bytes, makes a buffer that large and has read fill it; translations and query_string then look
 * values up in that buffer without opening the file again. Their results are copies, so they may
 * outlive the buffer.
 */
#include "platform/version_info.h"

#include <windows.h>

namespace platform::version_info {
namespace {

std::string to_utf8(const wchar_t* text, std::size_t length) {
    if (length == 0) {
        return {};
    }
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                      nullptr, nullptr);
    // A failed conversion reports 0 and ends as an empty string, the same as empty text.
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), n, nullptr,
                            nullptr);
    }
    return out;
}

std::wstring to_wide(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(n > 0 ? static_cast<std::size_t>(n) : 0, L'\0');
    if (n > 0) {
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    }
    return out;
}

}  // namespace

std::size_t size(const std::filesystem::path& file) {
    DWORD handle = 0;
    // Zero means that the file has no version information or could not be read. The handle exists
    // only because the function requires it.
    return GetFileVersionInfoSizeW(file.c_str(), &handle);
}

bool read(const std::filesystem::path& file, std::vector<std::uint8_t>& buffer) {
    // The buffer's size is the capacity handed to Windows, so the buffer must already be sized; an
    // empty one counts as a failure.
    if (buffer.empty()) {
        return false;
    }
    return GetFileVersionInfoW(file.c_str(), 0, static_cast<DWORD>(buffer.size()), buffer.data()) !=
           0;
}

std::vector<Translation> translations(const std::vector<std::uint8_t>& buffer) {
    std::vector<Translation> result;
    void* data = nullptr;
    UINT length = 0;
    if (buffer.empty() ||
        !VerQueryValueW(buffer.data(), L"\\VarFileInfo\\Translation", &data, &length) ||
        data == nullptr) {
        return result;
    }
    const auto* words = static_cast<const WORD*>(data);
    // The length is in bytes and each entry takes 4: a language and a code page, one WORD each.
    // Halving the byte offset gives the WORD index, so i = 4 reads words[2] and words[3]. An
    // incomplete entry at the end is ignored.
    for (UINT i = 0; i + 4 <= length; i += 4) {
        result.push_back({words[i / 2], words[i / 2 + 1]});
    }
    return result;
}

std::optional<std::string> query_string(const std::vector<std::uint8_t>& buffer,
                                        const std::string& sub_block) {
    void* data = nullptr;
    UINT length = 0;  // in characters for text values
    if (buffer.empty()) {
        return std::nullopt;
    }
    const std::wstring path = to_wide(sub_block);
    if (!VerQueryValueW(buffer.data(), path.c_str(), &data, &length) || data == nullptr) {
        return std::nullopt;
    }
    const auto* text = static_cast<const wchar_t*>(data);
    std::size_t n = 0;
    // Stops at the first null or at the reported length, whichever comes first, so the terminator
    // stays out of the result and a value without one is not read past its end.
    while (n < length && text[n] != L'\0') {
        ++n;
    }
    return to_utf8(text, n);
}

}  // namespace platform::version_info
