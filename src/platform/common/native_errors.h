#pragma once

// The system's own error codes behind platform/error_text.h: errno on Linux, GetLastError()
// codes on Windows.

#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace platform::native_errors {

// The condition a code of the system stands for, among the usual causes; nullopt for others.
std::optional<std::errc> condition(int code);

// The system's own text for one of its codes.
std::string system_text(int code);

// The texts the system gives for `condition` in its own words, besides the C library's.
std::vector<std::string> texts(std::errc condition);

}  // namespace platform::native_errors
