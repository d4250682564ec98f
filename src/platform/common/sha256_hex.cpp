/*
 * Writes a digest as lower-case hex, two digits per byte with the high nibble first and no
 * separators.
 */
#include "platform/sha256.h"

namespace platform::sha256 {

std::string to_hex(const Digest& digest) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (const std::uint8_t byte : digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0f];
    }
    return text;
}

}  // namespace platform::sha256
