#pragma once

// Tells the threads that read a picture which of its rows are final while the picture is still
// being made top to bottom. The decoder publishes the rows it has written; a range of rows can be
// held back (text is still to be drawn there) until it is released; a failure wakes every waiter.
// Rows are final once written and not held. Whatever a thread writes into a row before that row
// becomes final is seen by every thread that waited for it.
//
// Many threads wait at once, each for rows of its own: a waiter whose rows are there goes on
// without the lock, and a new row wakes only the waiters it satisfies.

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace wallpaper {

class RowGate {
public:
    // `written`: rows [0, written) are there already (a whole picture passes its height).
    explicit RowGate(int written = 0) : written_(written) {}
    // A gate that holds back every row until hold() narrows or release() ends the hold.
    static RowGate holding_every_row() { return RowGate(0, INT_MAX); }
    RowGate(const RowGate&) = delete;
    RowGate& operator=(const RowGate&) = delete;

    // Rows [0, rows) are written; a smaller count than before changes nothing.
    void publish(int rows) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (rows > written_.load(std::memory_order_relaxed)) {
            written_.store(rows, std::memory_order_release);
            wake(false);
        }
    }

    // Rows [first, end) stay unfinal, even once written, until release(). The held rows only
    // narrow: a row that was final once stays final.
    void hold(int first, int end) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto [held_first, held_end] = unpack(held_.load(std::memory_order_relaxed));
        first = std::max(held_first, first);
        end = std::min(held_end, end);
        held_.store(first < end ? pack(first, end) : 0, std::memory_order_release);
        wake(true);
    }

    void release() { hold(0, 0); }

    // Nothing more will come: every waiter wakes and is told so.
    void fail() {
        std::lock_guard<std::mutex> lock(mutex_);
        failed_.store(true, std::memory_order_release);
        wake(true);
    }

    // Waits until rows [0, rows) are written; false once the gate failed.
    bool wait_written(int rows) { return wait({0, rows, false}); }

    // Waits until rows [first, end) are final; false once the gate failed.
    bool wait_final(int first, int end) { return wait({first, end, true}); }

    // Whether some of rows [first, end) are held back at the moment.
    bool is_held(int first, int end) const {
        const auto [held_first, held_end] = unpack(held_.load(std::memory_order_acquire));
        return first < held_end && held_first < end;
    }

    bool failed() const { return failed_.load(std::memory_order_acquire); }

    // Rows written so far.
    int written() const { return written_.load(std::memory_order_acquire); }

private:
    struct Wanted {
        int first, end;
        bool final;
    };
    struct Waiter {
        Wanted wanted;
        std::condition_variable woken;
    };

    RowGate(int written, int held_end) : written_(written), held_(pack(0, held_end)) {}

    static std::uint64_t pack(int first, int end) {
        return std::uint64_t(std::uint32_t(first)) << 32 | std::uint32_t(end);
    }
    static std::pair<int, int> unpack(std::uint64_t range) {
        return {int(std::uint32_t(range >> 32)), int(std::uint32_t(range))};
    }

    bool ready(const Wanted& wanted) const {
        return failed() || (written_.load(std::memory_order_acquire) >= wanted.end &&
                            !(wanted.final && is_held(wanted.first, wanted.end)));
    }

    bool wait(const Wanted& wanted) {
        if (!ready(wanted)) {
            std::unique_lock<std::mutex> lock(mutex_);
            Waiter waiter{wanted, {}};
            waiters_.push_back(&waiter);
            waiter.woken.wait(lock, [&] { return ready(wanted); });
            waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &waiter));
        }
        return !failed();
    }

    // With the lock held: wakes the waiters that may go on (all of them, to be sure, after a
    // change of the hold or a failure).
    void wake(bool everyone) {
        for (Waiter* waiter : waiters_) {
            if (everyone || ready(waiter->wanted)) {
                waiter->woken.notify_one();
            }
        }
    }

    std::mutex mutex_;
    std::vector<Waiter*> waiters_;
    std::atomic<int> written_;
    std::atomic<std::uint64_t> held_{0};  // first row << 32 | end row; 0 when none is held
    std::atomic<bool> failed_{false};
};

}  // namespace wallpaper
