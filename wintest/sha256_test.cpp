#include "platform/sha256.h"

#include "../tests/support/sha256_vectors.h"

#include <gtest/gtest.h>

using platform::sha256::Hasher;
using platform::sha256::to_hex;

// Fed whole and in uneven parts; a hasher is used again after finish.
TEST(Sha256, KnownVectorsThroughCng) {
    Hasher hasher;
    for (const auto& v : sha256_vectors::known()) {
        sha256_vectors::feed_in_pieces(
            v, [&](const char* data, std::size_t size) { hasher.update(data, size); });
        EXPECT_EQ(to_hex(hasher.finish()), v.digest) << v.input.substr(0, 16);
    }
}
