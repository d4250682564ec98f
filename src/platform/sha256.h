#pragma once

// SHA-256 through the system's cryptography library, which uses the processor's SHA instructions
// where it has them (several times faster than a portable implementation).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform::sha256 {

using Digest = std::array<std::uint8_t, 32>;

class Hasher {
public:
    // Throws std::runtime_error when the library cannot give a SHA-256 hash.
    Hasher();
    ~Hasher();
    Hasher(const Hasher&) = delete;
    Hasher& operator=(const Hasher&) = delete;

    void update(const void* data, std::size_t size);
    // The digest of everything given since construction or the last finish; the hasher then
    // starts afresh.
    Digest finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Lower-case hexadecimal, 64 characters.
std::string to_hex(const Digest& digest);

}  // namespace platform::sha256
