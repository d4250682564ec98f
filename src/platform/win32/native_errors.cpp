/*
 * Translates Windows error codes into portable std::errc conditions and into message text. One
 * table serves both directions: condition() goes from a code to its condition, while texts() goes
 * back from a condition to the messages of the codes listed under it, fetching each through
 * system_text().
 */
#include "platform/common/native_errors.h"

#include "platform/common/utf.h"

#include <windows.h>

#include <array>
#include <utility>

namespace platform::native_errors {
namespace {

// The array size must equal the number of entries: a larger one would add zeroed pairs, and
// condition(0) would then report an error for success.
const std::array<std::pair<DWORD, std::errc>, 18> CODES = {{
    {ERROR_FILE_NOT_FOUND, std::errc::no_such_file_or_directory},
    {ERROR_PATH_NOT_FOUND, std::errc::no_such_file_or_directory},
    {ERROR_ACCESS_DENIED, std::errc::permission_denied},
    {ERROR_WRITE_PROTECT, std::errc::read_only_file_system},
    {ERROR_SHARING_VIOLATION, std::errc::device_or_resource_busy},
    {ERROR_LOCK_VIOLATION, std::errc::device_or_resource_busy},
    {ERROR_HANDLE_DISK_FULL, std::errc::no_space_on_device},
    {ERROR_DISK_FULL, std::errc::no_space_on_device},
    {ERROR_FILE_EXISTS, std::errc::file_exists},
    {ERROR_ALREADY_EXISTS, std::errc::file_exists},
    {ERROR_DIRECTORY, std::errc::not_a_directory},
    {ERROR_DIR_NOT_EMPTY, std::errc::directory_not_empty},
    {ERROR_FILENAME_EXCED_RANGE, std::errc::filename_too_long},
    {ERROR_CANT_RESOLVE_FILENAME, std::errc::too_many_symbolic_link_levels},
    {ERROR_TOO_MANY_OPEN_FILES, std::errc::too_many_files_open},
    {ERROR_NOT_SAME_DEVICE, std::errc::cross_device_link},
    {ERROR_BROKEN_PIPE, std::errc::broken_pipe},
    {ERROR_NO_DATA, std::errc::broken_pipe},
}};

}  // namespace

std::optional<std::errc> condition(int code) {
    for (const auto& [native, errc] : CODES) {
        if (static_cast<int>(native) == code) {
            return errc;
        }
    }
    return std::nullopt;
}

std::string system_text(int code) {
    wchar_t* buffer = nullptr;
    // The system allocates the buffer, hence the cast pointer and the LocalFree below. Inserts
    // such as %1 stay as they are because no arguments are passed.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer) {
        text = utf::to_utf8(std::u16string(buffer, buffer + length));
    }
    if (buffer) {
        LocalFree(buffer);
    }
    // System messages end in a full stop and a line break; "Access is denied.\r\n" becomes "Access
    // is denied", which fits inside a longer sentence.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                             text.back() == '.')) {
        text.pop_back();
    }
    return text.empty() ? "erro " + std::to_string(code) + " do sistema" : text;
}

// Several codes can share a condition: no_such_file_or_directory yields two texts, in table order.
// A condition outside the table yields an empty list.
std::vector<std::string> texts(std::errc condition) {
    std::vector<std::string> result;
    for (const auto& [native, errc] : CODES) {
        if (errc == condition) {
            result.push_back(system_text(static_cast<int>(native)));
        }
    }
    return result;
}

}  // namespace platform::native_errors
