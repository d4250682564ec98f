#pragma once

// SHA-256 test vectors (the FIPS 180-2 examples), shared by the Linux and the Wine suites.

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace sha256_vectors {

struct Vector {
    std::string input;
    std::size_t piece;  // fed in parts of this many bytes
    const char* digest;
};

inline std::vector<Vector> known() {
    const std::string million(1000000, 'a');
    return {
        {"", 1, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", 1, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 7,
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {million, 65536, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {million, 999999, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
}

// Calls sink(data, size) for the input in parts of v.piece bytes.
template <typename Sink>
void feed_in_pieces(const Vector& v, Sink&& sink) {
    for (std::size_t at = 0; at < v.input.size(); at += v.piece) {
        sink(v.input.data() + at, std::min(v.piece, v.input.size() - at));
    }
}

}  // namespace sha256_vectors
