#include "platform/sha256.h"
#include "common/services/pipelined_sha256.h"

#include <gtest/gtest.h>

#include <string>

using github_assets::detail::PipelinedSha256;
using platform::sha256::Hasher;
using platform::sha256::to_hex;

namespace {

struct Vector {
    std::string input;
    std::size_t piece;  // fed in parts of this many bytes
    const char* digest;
};

const std::string kMillion(1000000, 'a');

// The FIPS 180-2 examples, plus lengths around the pipeline's block size.
std::vector<Vector> vectors() {
    return {
        {"", 1, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", 1, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 7,
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {kMillion, 65536, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {kMillion, 999999, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
}

template <typename Sink>
void feed_in_pieces(const Vector& v, Sink&& sink) {
    for (std::size_t at = 0; at < v.input.size(); at += v.piece) {
        sink(v.input.data() + at, std::min(v.piece, v.input.size() - at));
    }
}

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
    for (const Vector& v : vectors()) {
        feed_in_pieces(v, [&](const char* data, std::size_t size) { hasher.update(data, size); });
        EXPECT_EQ(to_hex(hasher.finish()), v.digest) << v.input.substr(0, 16);
    }
}

// The pipeline gives the digest of the whole stream, whatever the lengths fed and however many
// blocks it passes through (more than it holds, so the feeding side waits for the hashing one).
TEST(Sha256, ThePipelineGivesTheSameDigestAsTheLibrary) {
    for (const Vector& v : vectors()) {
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
