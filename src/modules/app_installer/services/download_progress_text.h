#pragma once

// The line that the download box shows below its label: what has arrived of how much, the speed
// and about how long is left, for example "12,3 de 48,0 MB · 5,2 MB/s · cerca de 7 s". Sizes are
// in the units Windows shows (1 MB = 1024 × 1024 bytes). The speed is measured over the last few
// seconds, so it falls when the data stops coming; after a while without data the line says that
// it waits for the server.

#include <QString>

#include <cstdint>
#include <deque>

namespace app_installer {

class DownloadProgressText {
public:
    // Speed window and the pause without data after which the transfer counts as stalled.
    static constexpr std::int64_t WINDOW_MS = 3000;
    static constexpr std::int64_t STALL_MS = 2000;

    // `done` bytes of `total` (0: the server sent no length) at `now_ms` (a steady clock, in
    // milliseconds). The first call may start above 0: a resumed download.
    void record(std::int64_t done, std::int64_t total, std::int64_t now_ms);

    // The line at `now_ms`.
    QString text(std::int64_t now_ms) const;

private:
    struct Sample {
        std::int64_t time;
        std::int64_t done;
    };

    // Bytes per second since the oldest sample of the window, or -1 while that span is too short.
    double _speed(std::int64_t now_ms) const;

    std::deque<Sample> samples_;
    std::int64_t total_ = 0;
    std::int64_t last_arrival_ = 0;  // when `done` last grew
};

}  // namespace app_installer
