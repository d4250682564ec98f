#include "platform/common/native_errors.h"

#include <cstring>

namespace platform::native_errors {

// The system's codes are errno values, which the C library's table already covers.
std::optional<std::errc> condition(int code) {
    return static_cast<std::errc>(code);
}

std::string system_text(int code) {
    return std::strerror(code);
}

std::vector<std::string> texts(std::errc) {
    return {};
}

}  // namespace platform::native_errors
