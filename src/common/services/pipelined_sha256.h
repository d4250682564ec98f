#pragma once

// SHA-256 of a stream of bytes, computed on a thread of its own so that the thread receiving the
// bytes does not wait for the hash: while one block is hashed, the next ones are filled. At most
// a few blocks are held (kBlocks × kBlockBytes); when all of them wait to be hashed, feed()
// waits, so memory stays flat whatever the size of the stream.

#include "platform/sha256.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace github_assets::detail {

class PipelinedSha256 {
public:
    static constexpr std::size_t kBlockBytes = 1 << 20;
    static constexpr std::size_t kBlocks = 4;

    // Throws std::runtime_error when no SHA-256 is available.
    PipelinedSha256();
    // Stops the hashing thread; a digest not asked for is dropped.
    ~PipelinedSha256();
    PipelinedSha256(const PipelinedSha256&) = delete;
    PipelinedSha256& operator=(const PipelinedSha256&) = delete;

    void feed(const char* data, std::size_t size);
    // Waits until everything fed is hashed; the digest in lower-case hexadecimal. Throws
    // std::runtime_error when the library failed. Call once.
    std::string finish();

private:
    struct Block {
        std::vector<char> bytes;
        std::size_t used = 0;
    };

    void hand_over_current();
    void hash_blocks();

    platform::sha256::Hasher hasher_;
    std::vector<Block> blocks_;
    std::vector<Block*> spare_;   // free for filling (guarded by mutex_)
    std::deque<Block*> queued_;   // filled, waiting for the hashing thread (guarded by mutex_)
    Block* current_ = nullptr;    // being filled by feed(); only the feeding thread touches it
    bool closing_ = false;        // no more blocks will come (guarded by mutex_)
    bool done_ = false;           // the hashing thread has hashed all and ended (guarded by mutex_)
    std::exception_ptr failure_;  // what stopped the hashing thread (guarded by mutex_)
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread worker_;
};

}  // namespace github_assets::detail
