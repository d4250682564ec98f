#pragma once

// The two handlers of the logging service, as spdlog sinks: the daily-rotated log file and the
// standard output stream. Both write each record with one system call and never throw: a record
// a handler cannot write is dropped for that handler only.

#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class AppendFile;
}

namespace log_sinks {

using Clock = std::chrono::system_clock;

// Record layout in the style "%(asctime)s - %(name)s - %(levelname)s - %(message)s" with a
// strftime date layout, in local time.
class RecordFormat {
public:
    RecordFormat(const std::string& format, std::string date_format);
    // One whole line, ending in a line break.
    std::string format(const spdlog::details::log_msg& msg) const;

private:
    enum class Field { Text, Time, Name, Level, Message };
    struct Piece {
        Field field;
        std::string text;
    };
    std::vector<Piece> pieces_;
    std::string date_format_;
};

// DEBUG, INFO, WARNING, ERROR, CRITICAL.
const char* level_name(spdlog::level::level_enum level);
// The level for one of those names; info for anything else.
spdlog::level::level_enum level_from_name(const std::string& name);

// The first local midnight strictly after `time`.
Clock::time_point next_midnight(Clock::time_point time);

// Modification time of a file, on the system clock; nullopt when it cannot be read.
std::optional<Clock::time_point> modification_time(const std::filesystem::path& file);

// The log file, rotated at local midnight to "<name>.%Y-%m-%d" (".N" added when that name is
// taken), keeping `backup_count` rotated files. Opened for appending at construction; a file that
// cannot be opened (or is not a regular file) leaves the sink writing nothing, and open_error()
// says why.
class DailyFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    DailyFileSink(std::shared_ptr<RecordFormat> format, std::filesystem::path file,
                  int backup_count, Clock::time_point now = Clock::now());
    ~DailyFileSink() override;

    const std::filesystem::path& file() const { return file_; }
    // Empty while the file is open.
    const std::string& open_error() const { return open_error_; }
    Clock::time_point next_rotation();

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override {}

private:
    void rotate_(Clock::time_point record_time);
    void remove_excess_backups_();
    void write_record_(const std::string& record);

    std::shared_ptr<RecordFormat> format_;
    std::filesystem::path file_;
    int backup_count_;
    std::unique_ptr<platform::AppendFile> out_;
    Clock::time_point next_rotation_;
    std::string open_error_;
    bool torn_ = false;  // the last record went out in part and its line is not ended yet
};

// The standard output stream.
class ConsoleSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit ConsoleSink(std::shared_ptr<RecordFormat> format);

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override {}

private:
    std::shared_ptr<RecordFormat> format_;
};

// Deletes every entry of the log file's folder whose name begins with the log file's stem
// ("tarvo_ombral") and whose modification time is strictly earlier than now - `backup_days`
// days, except the live file; `removed` is called with each deleted name. Entries that cannot be
// examined or deleted are skipped. A pass that found everything records what it kept
// (".tarvo_ombral.sweep" in the folder): while the folder is unchanged and none of those files
// can have grown old, the next call returns without listing the folder.
void remove_old_logs(const std::filesystem::path& log_file, int backup_days, Clock::time_point now,
                     const std::function<void(const std::string&)>& removed);

}  // namespace log_sinks
