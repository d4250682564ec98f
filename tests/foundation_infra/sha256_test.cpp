#include "platform/sha256.h"
#include "common/services/pipelined_sha256.h"
#include "support/sha256_vectors.h"

#include <gtest/gtest.h>

#include <string>

using github_assets::detail::PipelinedSha256;
using platform::sha256::Hasher;
using platform::sha256::to_hex;

namespace {

using sha256_vectors::feed_in_pieces;
using sha256_vectors::Vector;

std::string repeated(std::size_t bytes) {
    std::string data(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i) {
        data[i] = static_cast<char>((i * 131) ^ (i >> 8));
    }
    return data;
}

}  // namespace

TEST(Sha256, KnownVectorsAndAHasherUsedAgainAfterFinish) {
    Hasher hasher;
    for (const Vector& v : sha256_vectors::known()) {
        feed_in_pieces(v, [&](const char* data, std::size_t size) { hasher.update(data, size); });
        EXPECT_EQ(to_hex(hasher.finish()), v.digest) << v.input.substr(0, 16);
    }
}

// The pipeline gives the digest of the whole stream, whatever the lengths fed and however many
// blocks it passes through (more than it holds, so the feeding side waits for the hashing one).
TEST(Sha256, ThePipelineGivesTheSameDigestAsTheLibrary) {
    for (const Vector& v : sha256_vectors::known()) {
        PipelinedSha256 pipeline;
        feed_in_pieces(v, [&](const char* data, std::size_t size) { pipeline.feed(data, size); });
        EXPECT_EQ(pipeline.finish(), v.digest) << v.input.substr(0, 16);
    }
    const std::size_t block = PipelinedSha256::kBlockBytes;
    for (const std::size_t bytes :
         {block, block + 1, block * PipelinedSha256::kBlocks * 3 + 12345}) {
        const std::string data = repeated(bytes);
        Hasher direct;
        direct.update(data.data(), data.size());
        PipelinedSha256 pipeline;
        const Vector v{data, 65536, nullptr};
        feed_in_pieces(v, [&](const char* part, std::size_t size) { pipeline.feed(part, size); });
        EXPECT_EQ(pipeline.finish(), to_hex(direct.finish())) << bytes;
    }
}

// A download that fails or is cancelled drops its pipeline unfinished, with blocks still queued.
TEST(Sha256, APipelineDroppedUnfinishedEndsItsThread) {
    const std::string data = repeated(PipelinedSha256::kBlockBytes * 3);
    for (int i = 0; i < 20; ++i) {
        PipelinedSha256 pipeline;
        pipeline.feed(data.data(), data.size());
    }
    SUCCEED();
}
