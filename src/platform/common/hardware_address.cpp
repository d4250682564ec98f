/*
 * Turns raw address bytes into text, high nibble first; the separator precedes every byte but the
 * first, so none trails.
 */
#include "platform/common/hardware_address.h"

namespace platform::network_facts {

std::string hardware_address_text(const unsigned char* bytes, std::size_t length) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        if (i > 0) {
            text += ':';
        }
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

}  // namespace platform::network_facts
