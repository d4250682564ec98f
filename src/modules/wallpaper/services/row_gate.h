#pragma once

// Tells the threads that read a picture which of its rows are final while the picture is still
// being made top to bottom. The decoder publishes the rows it has written; a range of rows can be
// held back (text is still to be drawn there) until it is released; a failure wakes every waiter.
// Rows are final once written and not held. Whatever a thread writes into a row before that row
// becomes final is seen by every thread that waited for it.

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <mutex>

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
        if (rows > written_) {
            written_ = rows;
            changed_.notify_all();
        }
    }

    // Rows [first, end) stay unfinal, even once written, until release(). The held rows only
    // narrow: a row that was final once stays final.
    void hold(int first, int end) {
        std::lock_guard<std::mutex> lock(mutex_);
        held_first_ = std::max(held_first_, first);
        held_end_ = std::min(held_end_, end);
        if (held_first_ >= held_end_) {
            held_first_ = held_end_ = 0;
        }
        changed_.notify_all();
    }

    void release() { hold(0, 0); }

    // Nothing more will come: every waiter wakes and is told so.
    void fail() {
        std::lock_guard<std::mutex> lock(mutex_);
        failed_ = true;
        changed_.notify_all();
    }

    // Waits until rows [0, rows) are written; false once the gate failed.
    bool wait_written(int rows) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return failed_ || written_ >= rows; });
        return !failed_;
    }

    // Waits until rows [first, end) are final; false once the gate failed.
    bool wait_final(int first, int end) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return failed_ || (written_ >= end && !held(first, end)); });
        return !failed_;
    }

    // Whether some of rows [first, end) are held back at the moment.
    bool is_held(int first, int end) {
        std::lock_guard<std::mutex> lock(mutex_);
        return held(first, end);
    }

    bool failed() {
        std::lock_guard<std::mutex> lock(mutex_);
        return failed_;
    }

private:
    RowGate(int written, int held_end) : written_(written), held_end_(held_end) {}
    bool held(int first, int end) const { return first < held_end_ && held_first_ < end; }

    std::mutex mutex_;
    std::condition_variable changed_;
    int written_;
    int held_first_ = 0, held_end_ = 0;
    bool failed_ = false;
};

}  // namespace wallpaper
