#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <string>

using platform::sha256::Hasher;
using platform::sha256::to_hex;

namespace {

struct Vector {
    std::string input;
    std::size_t piece;  // fed in parts of this many bytes
    const char* digest;
};

}  // namespace

// The FIPS 180-2 examples, fed whole and in uneven parts; a hasher is used again after finish.
TEST(Sha256, KnownVectorsThroughCng) {
    const Vector vectors[] = {
        {"", 1, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", 1, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 7,
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), 65536,
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    Hasher hasher;
    for (const Vector& v : vectors) {
        for (std::size_t at = 0; at < v.input.size(); at += v.piece) {
            hasher.update(v.input.data() + at, std::min(v.piece, v.input.size() - at));
        }
        EXPECT_EQ(to_hex(hasher.finish()), v.digest) << v.input.substr(0, 16);
    }
}
