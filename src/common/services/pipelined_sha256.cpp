/*
 * Passes fixed blocks in a circle between the feeding thread and one hashing thread: filled as
 * current_, queued, hashed in order, then put back as spare. A block belongs to one side at a
 * time, so its bytes are copied and hashed without the mutex, which guards the lists and flags.
 * One condition variable serves both directions, hence notify_all and a predicate on each wait.
 */
#include "common/services/pipelined_sha256.h"

#include <algorithm>
#include <cstring>

namespace github_assets::detail {

PipelinedSha256::PipelinedSha256() : blocks_(kBlocks) {
    for (Block& block : blocks_) {
        block.bytes.resize(kBlockBytes);
        spare_.push_back(&block);
    }
    current_ = spare_.back();
    spare_.pop_back();
    // Started last, because the thread uses the other members at once.
    worker_ = std::thread([this] { hash_blocks(); });
}

PipelinedSha256::~PipelinedSha256() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
        queued_.clear();  // not wanted any more
    }
    changed_.notify_all();
    worker_.join();
}

void PipelinedSha256::feed(const char* data, std::size_t size) {
    while (size > 0) {
        // Feeding 2,621,440 bytes to a new object hands over two blocks of 1,048,576 and leaves
        // 524,288 in current_ for finish().
        const std::size_t take = std::min(size, kBlockBytes - current_->used);
        std::memcpy(current_->bytes.data() + current_->used, data, take);
        current_->used += take;
        data += take;
        size -= take;
        if (current_->used == kBlockBytes) {
            hand_over_current();
        }
    }
}

void PipelinedSha256::hand_over_current() {
    std::unique_lock<std::mutex> lock(mutex_);
    queued_.push_back(current_);
    changed_.notify_all();
    changed_.wait(lock, [this] { return !spare_.empty() || failure_; });
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    current_ = spare_.back();
    spare_.pop_back();
}

std::string PipelinedSha256::finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (current_->used > 0) {
        queued_.push_back(current_);
    }
    closing_ = true;
    changed_.notify_all();
    // done_ is also set after a failure, so this wait ends either way. The hasher is read below
    // only once the thread has stopped using it.
    changed_.wait(lock, [this] { return done_; });
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    return platform::sha256::to_hex(hasher_.finish());
}

void PipelinedSha256::hash_blocks() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !queued_.empty() || closing_; });
        if (queued_.empty()) {
            break;  // closing, and everything handed over is hashed
        }
        Block* block = queued_.front();
        queued_.pop_front();
        lock.unlock();
        try {
            hasher_.update(block->bytes.data(), block->used);
        } catch (...) {
            // Taken again because failure_ here and done_ after the loop are set under the lock.
            lock.lock();
            failure_ = std::current_exception();
            break;
        }
        block->used = 0;
        lock.lock();
        spare_.push_back(block);
        changed_.notify_all();
    }
    done_ = true;
    changed_.notify_all();
}

}  // namespace github_assets::detail
