#include "common/services/log_sinks.h"

#include "platform/log_file.h"
#include "platform/regular_file.h"

#include <QFile>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace log_sinks {

namespace fs = std::filesystem;

RecordFormat::RecordFormat(const std::string& format, std::string date_format)
    : date_format_(std::move(date_format)) {
    static const std::pair<const char*, Field> fields[] = {
        {"%(asctime)s", Field::Time},
        {"%(name)s", Field::Name},
        {"%(levelname)s", Field::Level},
        {"%(message)s", Field::Message},
    };
    std::string text;
    std::size_t i = 0;
    while (i < format.size()) {
        bool matched = false;
        for (const auto& [token, field] : fields) {
            if (format.compare(i, std::char_traits<char>::length(token), token) == 0) {
                if (!text.empty()) {
                    pieces_.push_back({Field::Text, text});
                    text.clear();
                }
                pieces_.push_back({field, {}});
                i += std::char_traits<char>::length(token);
                matched = true;
                break;
            }
        }
        if (!matched) {
            text += format[i++];
        }
    }
    if (!text.empty()) {
        pieces_.push_back({Field::Text, text});
    }
}

std::string RecordFormat::format(const spdlog::details::log_msg& msg) const {
    std::string line;
    line.reserve(64 + msg.logger_name.size() + msg.payload.size());
    for (const auto& piece : pieces_) {
        switch (piece.field) {
            case Field::Text:
                line += piece.text;
                break;
            case Field::Time: {
                std::tm local = platform::local_time(
                    Clock::to_time_t(std::chrono::time_point_cast<std::chrono::seconds>(msg.time)));
                char buffer[128];
                std::size_t length =
                    std::strftime(buffer, sizeof buffer, date_format_.c_str(), &local);
                line.append(buffer, length);
                break;
            }
            case Field::Name:
                line.append(msg.logger_name.data(), msg.logger_name.size());
                break;
            case Field::Level:
                line += level_name(msg.level);
                break;
            case Field::Message:
                line.append(msg.payload.data(), msg.payload.size());
                break;
        }
    }
    line += '\n';
    return line;
}

const char* level_name(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::trace:
        case spdlog::level::debug:
            return "DEBUG";
        case spdlog::level::info:
            return "INFO";
        case spdlog::level::warn:
            return "WARNING";
        case spdlog::level::err:
            return "ERROR";
        case spdlog::level::critical:
            return "CRITICAL";
        default:
            return "INFO";
    }
}

spdlog::level::level_enum level_from_name(const std::string& name) {
    if (name == "DEBUG") {
        return spdlog::level::debug;
    }
    if (name == "WARNING") {
        return spdlog::level::warn;
    }
    if (name == "ERROR") {
        return spdlog::level::err;
    }
    if (name == "CRITICAL") {
        return spdlog::level::critical;
    }
    return spdlog::level::info;
}

Clock::time_point next_midnight(Clock::time_point time) {
    std::tm local = platform::local_time(Clock::to_time_t(time));
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_mday += 1;
    local.tm_isdst = -1;
    return Clock::from_time_t(std::mktime(&local));
}

std::optional<Clock::time_point> modification_time(const fs::path& file) {
    std::error_code ec;
    auto written = fs::last_write_time(file, ec);
    if (ec) {
        return std::nullopt;
    }
    // C++17 has no conversion between the file clock and the system clock; both tick in real
    // time, so their distance from "now" carries over.
    auto age = fs::file_time_type::clock::now() - written;
    return Clock::now() - std::chrono::duration_cast<Clock::duration>(age);
}

namespace {

std::string day_suffix(Clock::time_point day) {
    std::tm local = platform::local_time(Clock::to_time_t(day));
    char buffer[16];
    std::size_t length = std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &local);
    return std::string(buffer, length);
}

bool all_digits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    });
}

// A backup's place in time from its suffix: "YYYY-MM-DD", or "YYYY-MM-DD.N" when a backup of
// that day already existed (so it is newer than the plain one). Nullopt for other names.
std::optional<std::pair<std::string, int>> backup_order(const std::string& suffix) {
    const std::string day = suffix.substr(0, 10);
    if (day.size() != 10 || day[4] != '-' || day[7] != '-' || !all_digits(day.substr(0, 4)) ||
        !all_digits(day.substr(5, 2)) || !all_digits(day.substr(8, 2))) {
        return std::nullopt;
    }
    if (suffix.size() == day.size()) {
        return std::make_pair(day, 0);
    }
    const std::string collision = suffix.substr(day.size() + 1);
    if (suffix[day.size()] != '.' || !all_digits(collision) || collision.size() > 4) {
        return std::nullopt;
    }
    return std::make_pair(day, std::stoi(collision));
}

}  // namespace

DailyFileSink::DailyFileSink(std::shared_ptr<RecordFormat> format, fs::path file, int backup_count,
                             Clock::time_point now)
    : format_(std::move(format)), file_(std::move(file)), backup_count_(backup_count) {
    std::string error;
    out_ = platform::AppendFile::open(file_, &error);
    if (!out_) {
        open_error_ = "Não foi possível abrir o arquivo de log " + file_.u8string() + ": " + error;
        next_rotation_ = next_midnight(now);
        return;
    }
    // The date of the file that was opened: the other program may have rotated the name just
    // before, and a time read from the name would then rotate its fresh file a second time.
    std::optional<Clock::time_point> existing =
        out_->created() ? std::nullopt : out_->modification_time();
    next_rotation_ = next_midnight(existing.value_or(now));
}

DailyFileSink::~DailyFileSink() = default;

Clock::time_point DailyFileSink::next_rotation() {
    std::lock_guard<std::mutex> guard(mutex_);
    return next_rotation_;
}

void DailyFileSink::sink_it_(const spdlog::details::log_msg& msg) {
    if (!out_) {
        return;
    }
    if (msg.time >= next_rotation_) {
        rotate_(msg.time);
    }
    write_record_(format_->format(msg));
}

// On a full disk a record may go out in part. The fragment is ended with a line break (at once
// when that still fits, else before the next record), so the next record keeps its own line.
void DailyFileSink::write_record_(const std::string& record) {
    const std::string data = torn_ ? "\n" + record : record;
    const std::size_t written = out_->write(data);
    if (written == 0) {
        return;  // nothing went out; a fragment before stays unterminated
    }
    const std::size_t of_record = written - (torn_ ? 1 : 0);
    torn_ = of_record > 0 && of_record < record.size();
    if (torn_ && out_->write("\n") == 1) {
        torn_ = false;
    }
}

void DailyFileSink::rotate_(Clock::time_point record_time) {
    const std::string covered_day = day_suffix(next_rotation_ - std::chrono::seconds(1));
    next_rotation_ = next_midnight(record_time);

    // The other program appends to the same file and may rotate it first. The lock on the open
    // file makes the check-and-move one step between the two: whoever comes second finds the
    // name taken by the new file and only reopens it.
    out_->lock();
    bool moved = false;
    if (out_->is_at(file_)) {
        // Suffixes are appended to the native path: a narrow copy of it would be re-read in the
        // ANSI code page on Windows and miss a folder such as "João".
        const auto backup_name = [this](const std::string& suffix) {
            fs::path name = file_;
            name += suffix;
            return name;
        };
        fs::path target = backup_name("." + covered_day);
        std::error_code ec;
        // Never replace an earlier backup of the same day; keep both.
        for (int n = 1; fs::exists(target, ec) && n < 100; ++n) {
            target = backup_name("." + covered_day + "." + std::to_string(n));
        }
        fs::rename(file_, target, ec);
        moved = !ec;
    }
    std::string error;
    auto reopened = platform::AppendFile::open(file_, &error);
    out_->unlock();
    if (reopened) {
        out_ = std::move(reopened);
        torn_ = false;  // a fragment stays at the end of the old file
    }
    if (moved) {
        remove_excess_backups_();
    }
}

void DailyFileSink::remove_excess_backups_() {
    const std::string prefix = file_.filename().string() + ".";
    std::vector<std::pair<std::pair<std::string, int>, fs::path>> backups;
    std::error_code ec;
    for (fs::directory_iterator it(file_.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0) {
            if (auto order = backup_order(name.substr(prefix.size()))) {
                backups.emplace_back(*order, it->path());
            }
        }
    }
    if (static_cast<int>(backups.size()) <= backup_count_) {
        return;
    }
    std::sort(backups.begin(), backups.end());
    const std::size_t excess = backups.size() - static_cast<std::size_t>(backup_count_);
    for (std::size_t i = 0; i < excess; ++i) {
        fs::remove(backups[i].second, ec);
    }
}

ConsoleSink::ConsoleSink(std::shared_ptr<RecordFormat> format) : format_(std::move(format)) {}

void ConsoleSink::sink_it_(const spdlog::details::log_msg& msg) {
    platform::write_stdout(format_->format(msg));
}

namespace {

// What the last complete pass over the log folder found: the folder's modification time then,
// and the earliest last modification among the files it kept. While the folder is unchanged (no
// file created, removed or renamed) and the cut-off has not passed that time, no file can be
// old yet and the folder is not listed again: a start stays flat however many files it holds.
// The record lives beside the logs under a name that is no candidate; it is rewritten in place,
// which leaves the folder's own time alone. Anything unreadable in it means a full pass.
class SweepRecord {
public:
    explicit SweepRecord(const fs::path& folder)
        : folder_(folder), path_(folder / ".tarvo_ombral.sweep") {}

    static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

    // The folder's time now, in the file clock's ticks; nullopt when it cannot be read.
    std::optional<std::int64_t> folder_time() const {
        std::error_code ec;
        const auto time = fs::last_write_time(folder_, ec);
        if (ec) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(time.time_since_epoch().count());
    }

    // True when the last pass still answers for the folder at `cutoff`.
    bool still_holds(std::int64_t folder_time, Clock::time_point cutoff) const {
        namespace rf = platform::regular_file;
        // Neither a link nor a FIFO at the name is read: the first could point anywhere, the
        // second would hold up the start until something wrote to it.
        const std::optional<std::string> content =
            rf::read(path_, 64, rf::Larger::Cut, nullptr, rf::Links::Refuse);
        long long recorded_folder = 0;
        long long earliest_kept = 0;
        if (!content ||
            std::sscanf(content->c_str(), "%lld %lld", &recorded_folder, &earliest_kept) != 2) {
            return false;
        }
        return recorded_folder == folder_time && earliest_kept >= ticks(cutoff);
    }

    // Records a pass that began when the folder's time was `before`. Nothing is recorded when
    // the folder changed during the pass (or changed too recently for its time to tell a later
    // change apart), so that the next start lists it again.
    void write(std::int64_t before, std::int64_t earliest_kept) const {
        namespace rf = platform::regular_file;
        std::error_code ec;
        const bool existed = fs::exists(fs::symlink_status(path_, ec));
        // Opened without following a link and without waiting: with anything but a file of our
        // own at the name, nothing is recorded.
        const rf::OwnFile own = rf::open_own(path_);
        if (own.found != rf::Found::Own) {
            return;
        }
        QFile out;
        if (!out.open(own.descriptor, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
            return;
        }
        if (!existed) {
            return;  // creating it changed the folder: recorded next time
        }
        const std::optional<std::int64_t> after = folder_time();
        const auto age = fs::file_time_type::clock::now().time_since_epoch().count() - before;
        const auto settle =
            std::chrono::duration_cast<fs::file_time_type::duration>(std::chrono::seconds(2))
                .count();
        if (!after || *after != before || age < settle) {
            return;
        }
        char line[48];
        const int length =
            std::snprintf(line, sizeof line, "%020lld %020lld\n", static_cast<long long>(before),
                          static_cast<long long>(earliest_kept));
        out.write(line, length);
    }

    static std::int64_t ticks(Clock::time_point time) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch())
            .count();
    }

private:
    fs::path folder_;
    fs::path path_;
};

}  // namespace

void remove_old_logs(const fs::path& log_file, int backup_days, Clock::time_point now,
                     const std::function<void(const std::string&)>& removed) {
    const std::string stem = log_file.stem().string();
    const std::string live = log_file.filename().string();
    const Clock::time_point cutoff = now - std::chrono::hours(24) * backup_days;
    const SweepRecord record(log_file.parent_path());
    const std::optional<std::int64_t> before = record.folder_time();
    if (before && record.still_holds(*before, cutoff)) {
        return;
    }
    std::error_code ec;
    fs::directory_iterator it(log_file.parent_path(), ec);
    if (ec) {
        return;
    }
    std::int64_t earliest_kept = SweepRecord::kNever;
    bool complete = true;
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const fs::path& candidate = it->path();
        const std::string name = candidate.filename().string();
        if (name == live || name.compare(0, stem.size(), stem) != 0) {
            continue;
        }
        // The modification time decides, for a rotated file too: its name gives the day of its
        // records, but a file touched since (or copied in) is as recent as its time says.
        const std::optional<Clock::time_point> modified = modification_time(candidate);
        if (!modified) {
            complete = false;
            continue;
        }
        if (*modified >= cutoff) {
            earliest_kept = std::min(earliest_kept, SweepRecord::ticks(*modified));
            continue;
        }
        std::error_code remove_error;
        if (fs::remove(candidate, remove_error) && !remove_error) {
            removed(name);
        } else {
            complete = false;
        }
    }
    if (complete && !ec && before) {
        record.write(*before, earliest_kept);
    }
}

}  // namespace log_sinks
