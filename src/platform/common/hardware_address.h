#pragma once

// The text form of a link-layer address, shared by the backends.

#include <cstddef>
#include <string>

namespace platform::network_facts {

// Upper-case hexadecimal pairs joined by ":" ("0A:1B:2C:3D:4E:5F"); empty for no bytes.
std::string hardware_address_text(const unsigned char* bytes, std::size_t length);

}  // namespace platform::network_facts
