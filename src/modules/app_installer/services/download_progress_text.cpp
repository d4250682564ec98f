/*
 * Turns a running download's byte counts into one line of Brazilian Portuguese text. Each report
 * goes through record(), which keeps a short queue of timed samples, the total and the time the
 * count last changed. text() only reads that state, so it can be called between reports with a
 * later time, and the speed it shows then sinks while no data comes.
 */
#include "modules/app_installer/services/download_progress_text.h"

#include <QLocale>

#include <cmath>

namespace app_installer {
namespace {

constexpr double MB = 1024.0 * 1024.0;
constexpr double GB = 1024.0 * MB;
// A speed measured over less than this is mostly noise.
constexpr std::int64_t MIN_SPAN_MS = 500;
constexpr std::int64_t SAMPLE_SPACING_MS = 50;

const QLocale& brazilian() {
    static const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
    return locale;
}

QString decimal(double value) {
    return brazilian().toString(value, 'f', 1);
}

// "12,3 de 48,0 MB", or "12,3 MB" without a total; GB from 1 GB on.
QString amounts(std::int64_t done, std::int64_t total) {
    // The total picks the unit for both numbers, so 512 MB of 2 GB reads "0,5 de 2,0 GB".
    const double scale = static_cast<double>(total > 0 ? total : done) >= GB ? GB : MB;
    const QString unit = scale == GB ? QStringLiteral("GB") : QStringLiteral("MB");
    if (total > 0) {
        return QStringLiteral("%1 de %2 %3")
            .arg(decimal(static_cast<double>(done) / scale),
                 decimal(static_cast<double>(total) / scale), unit);
    }
    return QStringLiteral("%1 %2").arg(decimal(static_cast<double>(done) / scale), unit);
}

QString speed_text(double bytes_per_second) {
    if (bytes_per_second >= MB) {
        return QStringLiteral("%1 MB/s").arg(decimal(bytes_per_second / MB));
    }
    return QStringLiteral("%1 KB/s").arg(std::max(1.0, std::round(bytes_per_second / 1024.0)));
}

// "cerca de 7 s", "cerca de 3 min", "cerca de 1 h 5 min", rounded up.
QString time_left(double seconds) {
    const auto whole = static_cast<std::int64_t>(std::ceil(seconds));
    if (whole < 60) {
        return QStringLiteral("cerca de %1 s").arg(std::max<std::int64_t>(whole, 1));
    }
    // Rounds up to whole minutes: 61 s gives 2 min, and 3541 s gives 60, which goes on to read "1
    // h 0 min".
    const std::int64_t minutes = (whole + 59) / 60;
    if (minutes < 60) {
        return QStringLiteral("cerca de %1 min").arg(minutes);
    }
    return QStringLiteral("cerca de %1 h %2 min").arg(minutes / 60).arg(minutes % 60);
}

}  // namespace

void DownloadProgressText::record(std::int64_t done, std::int64_t total, std::int64_t now_ms) {
    total_ = total;
    // A repeated count leaves the arrival time alone, so reports without new bytes still lead to
    // the stalled text.
    if (samples_.empty() || done != samples_.back().done) {
        last_arrival_ = now_ms;
    }
    // A fast download reports every chunk; one sample per few dozen milliseconds is enough.
    const std::size_t count = samples_.size();
    // Compares with the last sample but one: after 0 and 20 ms, a report at 40 replaces the one at
    // 20, and one at 60 is appended. The back therefore holds the latest count.
    if (count >= 2 && now_ms - samples_[count - 2].time < SAMPLE_SPACING_MS) {
        samples_.back() = {now_ms, done};
    } else {
        samples_.push_back({now_ms, done});
    }
    // Keep one sample from before the window, so the speed spans the whole window.
    while (samples_.size() > 2 && samples_[1].time <= now_ms - WINDOW_MS) {
        samples_.pop_front();
    }
}

double DownloadProgressText::_speed(std::int64_t now_ms) const {
    const Sample& first = samples_.front();
    const std::int64_t span = now_ms - first.time;
    if (span < MIN_SPAN_MS) {
        return -1;
    }
    // Subtracting the first count keeps the bytes of a resumed download out of the speed.
    return static_cast<double>(samples_.back().done - first.done) * 1000.0 /
           static_cast<double>(span);
}

QString DownloadProgressText::text(std::int64_t now_ms) const {
    if (samples_.empty()) {
        return QStringLiteral("Aguardando o servidor...");
    }
    const std::int64_t done = samples_.back().done;
    QString line = amounts(done, total_);
    if (total_ > 0 && done >= total_) {
        return line;
    }
    if (now_ms - last_arrival_ >= STALL_MS) {
        return line + QStringLiteral(" · aguardando o servidor");
    }
    const double speed = _speed(now_ms);
    // Covers both the -1 of a short span and a zero speed, which the division below could not
    // take.
    if (speed <= 0) {
        return line;
    }
    line += QStringLiteral(" · ") + speed_text(speed);
    if (total_ > 0) {
        line += QStringLiteral(" · ") + time_left(static_cast<double>(total_ - done) / speed);
    }
    return line;
}

}  // namespace app_installer
