#pragma once

#include <string>

namespace platform::common {

// The text without the blanks (spaces, tabs, line breaks) around it.
inline std::string trimmed(const std::string& text) {
    constexpr const char* blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace platform::common
