#include "common/services/log_sinks.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <spdlog/logger.h>

#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;
using log_sinks::Clock;
using log_sinks::DailyFileSink;

namespace {

std::shared_ptr<log_sinks::RecordFormat> record_format() {
    return std::make_shared<log_sinks::RecordFormat>(
        "%(asctime)s - %(name)s - %(levelname)s - %(message)s", "%Y-%m-%d %H:%M:%S");
}

// Local time of the given day offset from today, at hour:minute.
Clock::time_point local(int day_offset, int hour, int minute = 0) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    tm.tm_mday += day_offset;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = 0;
    tm.tm_isdst = -1;
    return Clock::from_time_t(std::mktime(&tm));
}

std::string date_of(Clock::time_point time) {
    std::time_t t = Clock::to_time_t(time);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &tm);
    return buffer;
}

void record(DailyFileSink& sink, Clock::time_point time, const std::string& text) {
    sink.log(spdlog::details::log_msg(time, spdlog::source_loc{}, "Tarvo_Ombral.Teste",
                                      spdlog::level::info, text));
}

void set_mtime(const fs::path& file, Clock::time_point time) {
    fs::last_write_time(file, fs::file_time_type::clock::now() + (time - Clock::now()));
}

std::vector<std::string> lines_of(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

TEST(DailyFileSink, FileFromAnEarlierDayIsRotatedUnderThatDayOnTheFirstRecord) {
    const fs::path dir = test_env::make_dir("logs");
    const fs::path live = dir / "tarvo_ombral.log";
    std::ofstream(live) << "registro antigo\n";
    const Clock::time_point written = local(-3, 15, 30);
    set_mtime(live, written);

    DailyFileSink sink(record_format(), live, 7, local(0, 10));
    EXPECT_EQ(sink.next_rotation(), local(-2, 0));
    EXPECT_EQ(lines_of(live).size(), 1u) << "nothing moves before the first record";

    record(sink, local(0, 10), "primeiro de hoje");
    const fs::path rotated = dir / ("tarvo_ombral.log." + date_of(written));
    EXPECT_EQ(test_env::read_file(rotated), "registro antigo\n");
    const auto lines = lines_of(live);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              date_of(local(0, 10)) + " 10:00:00 - Tarvo_Ombral.Teste - INFO - primeiro de hoje");
    EXPECT_EQ(sink.next_rotation(), local(1, 0));
}

TEST(DailyFileSink, RotatesAtLocalMidnightAndKeepsSevenBackups) {
    const fs::path dir = test_env::make_dir("logs");
    const fs::path live = dir / "tarvo_ombral.log";
    // Nine earlier backups, and files that only look alike.
    for (int day = 2; day <= 10; ++day) {
        std::ofstream(dir / ("tarvo_ombral.log." + date_of(local(-day, 12)))) << day << "\n";
    }
    std::ofstream(dir / "tarvo_ombral.log.manual") << "x\n";
    std::ofstream(dir / "tarvo_ombral.log.2000-01-01.1") << "x\n";

    DailyFileSink sink(record_format(), live, 7, local(-1, 8));
    EXPECT_EQ(sink.next_rotation(), local(0, 0));
    record(sink, local(-1, 23, 59), "ontem");
    EXPECT_FALSE(fs::exists(dir / ("tarvo_ombral.log." + date_of(local(-1, 12)))));
    record(sink, local(0, 0), "meia-noite");

    std::set<std::string> backups;
    for (const auto& entry : fs::directory_iterator(dir)) {
        backups.insert(entry.path().filename().string());
    }
    std::set<std::string> expected = {"tarvo_ombral.log", "tarvo_ombral.log.manual",
                                      "tarvo_ombral.log.2000-01-01.1"};
    for (int day = 1; day <= 7; ++day) {
        expected.insert("tarvo_ombral.log." + date_of(local(-day, 12)));
    }
    EXPECT_EQ(backups, expected);
    EXPECT_NE(
        test_env::read_file(dir / ("tarvo_ombral.log." + date_of(local(-1, 12)))).find("ontem"),
        std::string::npos);
    EXPECT_NE(test_env::read_file(live).find("meia-noite"), std::string::npos);
}

// The second program, still holding the old file, must not move the first one's new file away
// (nor overwrite its backup) when it reaches midnight too.
TEST(DailyFileSink, TwoWritersRotatingTheSameFileKeepEveryRecord) {
    const fs::path dir = test_env::make_dir("logs");
    const fs::path live = dir / "tarvo_ombral.log";
    DailyFileSink first(record_format(), live, 7, local(-1, 9));
    set_mtime(live, local(-1, 9));
    DailyFileSink second(record_format(), live, 7, local(-1, 9));
    record(first, local(-1, 22), "primeiro ontem");
    record(second, local(-1, 23), "segundo ontem");
    record(first, local(0, 0, 5), "primeiro hoje");
    record(second, local(0, 0, 6), "segundo hoje");
    record(first, local(0, 0, 7), "primeiro de novo");

    const auto backup = lines_of(dir / ("tarvo_ombral.log." + date_of(local(-1, 12))));
    ASSERT_EQ(backup.size(), 2u);
    EXPECT_NE(backup[1].find("segundo ontem"), std::string::npos);
    const auto today = lines_of(live);
    ASSERT_EQ(today.size(), 3u);
    EXPECT_NE(today[0].find("primeiro hoje"), std::string::npos);
    EXPECT_NE(today[1].find("segundo hoje"), std::string::npos);
    EXPECT_NE(today[2].find("primeiro de novo"), std::string::npos);
}

TEST(DailyFileSink, UnopenableFileThrows) {
    const fs::path dir = test_env::make_dir("logs");
    fs::create_directories(dir / "tarvo_ombral.log");
    EXPECT_THROW(DailyFileSink(record_format(), dir / "tarvo_ombral.log", 7), std::runtime_error);
    EXPECT_THROW(DailyFileSink(record_format(), dir / "falta" / "tarvo_ombral.log", 7),
                 std::runtime_error);
}

// Two processes appending 10,000 records each: every line whole, none lost.
TEST(DailyFileSink, TwoProcessesNeverInterleaveWithinALine) {
    constexpr int RECORDS = 10000;
    const fs::path live = test_env::make_dir("logs") / "tarvo_ombral.log";
    const std::string padding(300, 'x');
    std::vector<pid_t> children;
    for (int writer = 0; writer < 2; ++writer) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto sink = std::make_shared<DailyFileSink>(record_format(), live, 7);
            spdlog::logger logger("Tarvo_Ombral.Processo" + std::to_string(writer), sink);
            for (int i = 0; i < RECORDS; ++i) {
                logger.info(spdlog::string_view_t(std::to_string(i) + " " + padding));
            }
            _exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<std::set<int>> seen(2);
    int broken = 0;
    for (const auto& line : lines_of(live)) {
        // "YYYY-MM-DD HH:MM:SS - Tarvo_Ombral.ProcessoN - INFO - <i> xxx...x"
        const std::size_t name = line.find(" - Tarvo_Ombral.Processo");
        const std::size_t level = line.find(" - INFO - ");
        const std::size_t space = line.rfind(' ');
        if (name != 19 || level != name + 25 || space == std::string::npos ||
            line.substr(space + 1) != padding) {
            ++broken;
            continue;
        }
        const int writer = line[name + 24] - '0';
        seen.at(writer).insert(std::stoi(line.substr(level + 10, space - level - 10)));
    }
    EXPECT_EQ(broken, 0);
    EXPECT_EQ(seen[0].size(), static_cast<std::size_t>(RECORDS));
    EXPECT_EQ(seen[1].size(), static_cast<std::size_t>(RECORDS));
}
