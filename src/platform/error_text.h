#pragma once

// Why an operation on files failed, as the user reads it: the usual causes (access denied, a
// read-only disk, a full disk, a folder where a file belongs, ...) in Portuguese, and the
// system's own text for anything rarer.

#include <string>
#include <system_error>

namespace platform {

// The cause behind `ec`, whatever its category (the C library's errno values, or the system's
// own codes).
std::string error_text(const std::error_code& ec);

// The cause behind an errno value.
std::string errno_text(int code);

// The cause behind a code of the system's own (errno on Linux, GetLastError() on Windows).
std::string native_error_text(unsigned long code);

// `text` with every usual cause that a library spelled in the system's words (strerror(), Qt's
// errorString(), std::filesystem's what()) replaced by its Portuguese form; other text unchanged.
std::string localized_error_text(const std::string& text);

}  // namespace platform
