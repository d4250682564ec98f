/*
 * Asks Windows for the user's name, the system's name and the path of a system program, and
 * compares paths by spelling. The functions share no state and can be called in any order. The
 * user and system queries return nullopt when Windows gives no answer, while system_program falls
 * back to a fixed folder.
 */
#include "platform/system.h"

#include <windows.h>

#include <string>

namespace platform::system {
namespace {

std::string utf8(const wchar_t* text, int length) {
    if (length <= 0) {
        return {};
    }
    // The first call only measures, the second one writes. As the length is passed explicitly, no
    // terminating null is counted: "João" is 4 wide characters and gives 5 bytes.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, result.data(), size, nullptr, nullptr);
    return result;
}

}  // namespace

std::optional<std::string> user_name() {
    wchar_t buffer[257];
    DWORD length = static_cast<DWORD>(sizeof buffer / sizeof buffer[0]);
    if (!GetUserNameW(buffer, &length) || length == 0) {
        return std::nullopt;
    }
    // The length includes the terminating null.
    return utf8(buffer, static_cast<int>(length) - 1);
}

std::optional<std::string> os_name_and_release() {
    // GetVersionEx lies to programs without a compatibility manifest; ntdll tells the truth.
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    // ntdll is loaded in every Windows process, so its handle is borrowed, not loaded, and needs
    // no release.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll) {
        return std::nullopt;
    }
    auto rtl_get_version = reinterpret_cast<RtlGetVersionFn>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    if (!rtl_get_version) {
        return std::nullopt;
    }
    OSVERSIONINFOW info{};
    // The size tells the function which version of the structure it is filling, so it must be set
    // before the call.
    info.dwOSVersionInfoSize = sizeof info;
    if (rtl_get_version(&info) != 0) {
        return std::nullopt;
    }
    std::string release;
    if (info.dwMajorVersion == 10) {
        // Windows 11 still reports major version 10, and only the build number tells them apart:
        // 19045 gives "10", 22631 gives "11".
        release = info.dwBuildNumber >= 22000 ? "11" : "10";
    } else if (info.dwMajorVersion == 6) {
        switch (info.dwMinorVersion) {
            case 0:
                release = "Vista";
                break;
            case 1:
                release = "7";
                break;
            case 2:
                release = "8";
                break;
            default:
                release = "8.1";
                break;
        }
    } else {
        // Other versions are shown by number: 5.1 gives "Windows 5.1".
        release = std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion);
    }
    return "Windows " + release;
}

std::filesystem::path system_program(const std::string& name, const std::filesystem::path& folder) {
    std::filesystem::path base = folder;
    if (base.empty()) {
        wchar_t buffer[MAX_PATH + 1];
        const UINT length = GetSystemDirectoryW(buffer, MAX_PATH + 1);
        // On success the length leaves out the null. Zero means failure, and a value above
        // MAX_PATH is the size that would have been needed, with nothing usable in the buffer.
        if (length > 0 && length <= MAX_PATH) {
            base = std::wstring(buffer, length);
        } else {
            // Never in practice; the usual folder still beats a search of other folders.
            base = L"C:\\Windows\\System32";
        }
    }
    // The name comes without its extension: "netsh" becomes netsh.exe in the chosen folder.
    return base / (name + ".exe");
}

// Compares spelling only, without touching the disk: "C:/Temp" equals "c:\temp", but "..", short
// names and links are not resolved, so two names of one file can differ here.
bool same_path_name(const std::filesystem::path& a, const std::filesystem::path& b) {
    // NTFS names compare by ordinal upper-casing, which is what CompareStringOrdinal does.
    std::wstring left = a.native(), right = b.native();
    for (std::wstring* text : {&left, &right}) {
        for (wchar_t& c : *text) {
            if (c == L'/') {
                c = L'\\';
            }
        }
    }
    return CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                                static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace platform::system
