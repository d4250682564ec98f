#pragma once

// UTF-8 <-> UTF-16 conversion for the platform backends. Invalid input never fails: each bad
// sequence becomes U+FFFD.

#include <string>
#include <string_view>

namespace platform::utf {

std::u16string to_utf16(std::string_view utf8);
std::string to_utf8(std::u16string_view utf16);

// One code point appended in either form (a surrogate pair above U+FFFF).
void append_utf8(std::string& out, char32_t code);
void append_utf16(std::u16string& out, char32_t code);

}  // namespace platform::utf
