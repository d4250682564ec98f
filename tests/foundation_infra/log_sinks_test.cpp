#include "common/services/log_sinks.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <spdlog/logger.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>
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

// Lowers this process's file size limit (writes beyond it fail as on a full disk) for its
// lifetime; SIGXFSZ is ignored meanwhile so that the write fails instead of the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uintmax_t bytes) {
        getrlimit(RLIMIT_FSIZE, &previous_);
        previous_handler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous_;
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        signal(SIGXFSZ, previous_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previous_handler_)(int) = nullptr;
};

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

// Backups that a name collision suffixed (".YYYY-MM-DD.N", newer than the plain one of that
// day) count toward the seven kept; where the cut falls between the twins of a day, the newer
// twin stays.
TEST(DailyFileSink, RotatesAtLocalMidnightAndKeepsSevenBackups) {
    const fs::path dir = test_env::make_dir("logs");
    const fs::path live = dir / "tarvo_ombral.log";
    const auto backup = [](int day, const std::string& suffix = "") {
        return "tarvo_ombral.log." + date_of(local(-day, 12)) + suffix;
    };
    // Nine earlier backups, four of them with a collision twin, and files that only look alike.
    std::vector<std::string> earlier = {"tarvo_ombral.log.2000-01-01.1", backup(4, ".1"),
                                        backup(3, ".1"), backup(2, ".1"), backup(2, ".12")};
    for (int day = 2; day <= 10; ++day) {
        earlier.push_back(backup(day));
    }
    const std::vector<std::string> unrelated = {"tarvo_ombral.log.manual",
                                                "tarvo_ombral.log.2000-01-01.old",
                                                "tarvo_ombral.log.2000-01-01.", "tarvo_ombral.txt"};
    for (const auto& name : earlier) {
        std::ofstream(dir / name) << name << "\n";
    }
    for (const auto& name : unrelated) {
        std::ofstream(dir / name) << "x\n";
    }

    DailyFileSink sink(record_format(), live, 7, local(-1, 8));
    EXPECT_EQ(sink.next_rotation(), local(0, 0));
    record(sink, local(-1, 23, 59), "ontem");
    EXPECT_FALSE(fs::exists(dir / backup(1)));
    record(sink, local(0, 0), "meia-noite");

    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    std::set<std::string> expected(unrelated.begin(), unrelated.end());
    expected.insert("tarvo_ombral.log");
    for (const auto& name : {backup(1), backup(2, ".12"), backup(2, ".1"), backup(2),
                             backup(3, ".1"), backup(3), backup(4, ".1")}) {
        expected.insert(name);
    }
    EXPECT_EQ(names, expected);
    EXPECT_NE(test_env::read_file(dir / backup(1)).find("ontem"), std::string::npos);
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

// A full disk (here: the file size limit) cuts a record short. The next record must still start
// its own line instead of being glued to the fragment.
TEST(DailyFileSink, RecordCutShortDoesNotDamageTheNextOne) {
    const fs::path live = test_env::make_dir("logs") / "tarvo_ombral.log";
    DailyFileSink sink(record_format(), live, 7, local(0, 10));
    record(sink, local(0, 10), "primeiro");
    const std::string second = "segundo, cortado pelo disco cheio";
    {
        FileSizeLimit full(fs::file_size(live) + 20);
        record(sink, local(0, 10, 1), second);
        record(sink, local(0, 10, 2), "nada deste cabe");
    }
    record(sink, local(0, 10, 3), "terceiro");
    record(sink, local(0, 10, 4), "quarto");

    const std::string stamp = date_of(local(0, 10)) + " 10:0";
    const std::string prefix = " - Tarvo_Ombral.Teste - INFO - ";
    const std::vector<std::string> expected = {
        stamp + "0:00" + prefix + "primeiro",
        (stamp + "1:00" + prefix + second).substr(0, 20),
        stamp + "3:00" + prefix + "terceiro",
        stamp + "4:00" + prefix + "quarto",
    };
    EXPECT_EQ(lines_of(live), expected);
}

// Two programs starting at a midnight: one rotates the file while the other opens it. The
// rotation time must come from the file that was opened, not from whatever the name showed a
// moment before; here the name flips between two files many times while sinks open it.
TEST(DailyFileSink, FirstRotationFollowsTheFileActuallyOpened) {
    const fs::path dir = test_env::make_dir("logs");
    const fs::path live = dir / "tarvo_ombral.log";
    const fs::path old_file = dir / "antigo";
    const fs::path new_file = dir / "novo";
    std::ofstream(old_file) << "de três dias atrás\n";
    std::ofstream(new_file) << "de hoje\n";
    set_mtime(old_file, local(-3, 15));
    set_mtime(new_file, local(0, 1));
    const auto inode = [](const fs::path& file) {
        struct stat info {};
        return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
    };
    const ino_t old_inode = inode(old_file);
    const ino_t new_inode = inode(new_file);
    // The inode of the one log file this process holds open.
    const auto opened = [&] {
        for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
            const ino_t node = inode(fd.path());
            if (node == old_inode || node == new_inode) {
                return node;
            }
        }
        return ino_t{0};
    };
    fs::copy_file(old_file, live);  // the sinks' first look finds a file either way

    std::atomic<bool> stop{false};
    std::thread flipper([&] {
        const fs::path staged = dir / "staged";
        for (bool old_one = false; !stop; old_one = !old_one) {
            ::unlink(staged.c_str());
            ::link((old_one ? old_file : new_file).c_str(), staged.c_str());
            ::rename(staged.c_str(), live.c_str());
        }
    });
    int mismatches = 0;
    int opened_old = 0;
    for (int i = 0; i < 3000 && mismatches == 0; ++i) {
        DailyFileSink sink(record_format(), live, 7, local(0, 10));
        const ino_t node = opened();
        opened_old += node == old_inode;
        const Clock::time_point expected = node == old_inode ? local(-2, 0) : local(1, 0);
        mismatches += sink.next_rotation() != expected;
    }
    stop = true;
    flipper.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(opened_old, 0) << "the name did flip";
}

// Nothing but a regular file is a log, and a log that cannot be opened stops nothing: the sink
// says why and writes nowhere. A FIFO never blocks, with or without a reader.
TEST(DailyFileSink, UnopenableFileWritesNothingAndSaysWhy) {
    const fs::path dir = test_env::make_dir("logs");
    fs::create_directories(dir / "pasta.log");
    ASSERT_EQ(mkfifo((dir / "sem_leitor.log").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dir / "com_leitor.log").c_str(), 0600), 0);
    const int reader = ::open((dir / "com_leitor.log").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const struct {
        const char* name;
        const char* cause;
    } cases[] = {
        {"pasta.log", "há uma pasta no lugar do arquivo"},
        {"falta/tarvo_ombral.log", "arquivo não encontrado"},
        {"sem_leitor.log", "não é um arquivo comum"},
        {"com_leitor.log", "não é um arquivo comum"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sink = std::make_shared<DailyFileSink>(record_format(), dir / c.name, 7);
        EXPECT_EQ(sink->open_error(), "Não foi possível abrir o arquivo de log " +
                                          (dir / c.name).string() + ": " + c.cause);
        spdlog::logger logger("Tarvo_Ombral", sink);
        logger.info("registro perdido");
    }
    char buffer[64];
    EXPECT_EQ(::read(reader, buffer, sizeof buffer), 0) << "nothing went into the FIFO";
    ::close(reader);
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

// Old logs are told by their modification time, whatever day a rotated file's name gives.
TEST(RemoveOldLogs, EveryCandidateIsOldByItsModificationTime) {
    const fs::path dir = test_env::make_dir("logs");
    const Clock::time_point now = local(0, 12);  // the cut-off: seven days ago at noon
    const auto rotated = [](int day, const std::string& suffix = "") {
        return "tarvo_ombral.log." + date_of(local(day, 12)) + suffix;
    };
    struct Case {
        std::string name;
        Clock::time_point modified;
        bool removed;
    };
    const Case cases[] = {
        {rotated(-8), local(-8, 20), true},
        {rotated(-30, ".4"), local(-30, 9), true},
        {rotated(-6), local(-6, 20), false},
        {rotated(-1, ".12"), local(-1, 9), false},
        // The cut-off's own day: before noon is old, after it is not.
        {rotated(-7), local(-7, 11), true},
        {rotated(-7, ".1"), local(-7, 13), false},
        // The time decides when it disagrees with the day in the name.
        {rotated(-9, ".2"), local(0, 9), false},
        {rotated(-2, ".3"), local(-20, 9), true},
        // Other names begin with the stem: their time decides.
        {"tarvo_ombral_antigo.txt", local(-8, 12), true},
        {"tarvo_ombral.log.2026-1-01", local(-8, 12), true},
        {"tarvo_ombral.log.manual", local(-6, 12), false},
        {"tarvo_ombral", local(-6, 12), false},
        {"tarvo_ombral.log", local(-30, 12), false},  // the live file, whatever its age
        {"outro.log", local(-30, 12), false},
    };
    for (const Case& c : cases) {
        std::ofstream(dir / c.name) << c.name << "\n";
        set_mtime(dir / c.name, c.modified);
    }
    std::set<std::string> logged;
    log_sinks::remove_old_logs(dir / "tarvo_ombral.log", 7, now,
                               [&](const std::string& name) { logged.insert(name); });
    for (const Case& c : cases) {
        EXPECT_EQ(fs::exists(dir / c.name), !c.removed) << c.name;
        EXPECT_EQ(logged.count(c.name), c.removed ? 1u : 0u) << c.name;
    }
}

// A start after a quiet while does not list the folder again: the last complete pass answers
// until the folder changes or the earliest file it kept can have grown old.
TEST(RemoveOldLogs, ARecordedPassAnswersUntilTheFolderChangesOrAFileGrowsOld) {
    const fs::path dir = test_env::make_dir("logs");
    const fs::path live = dir / "tarvo_ombral.log";
    const auto rotated = [](int day) { return "tarvo_ombral.log." + date_of(local(day, 12)); };
    const auto quiet = [&dir] {  // the folder untouched for an hour
        const auto then = fs::file_time_type::clock::now() - std::chrono::hours(1);
        fs::last_write_time(dir, then);
        return then;
    };
    std::vector<std::string> logged;
    const auto sweep = [&](Clock::time_point now) {
        log_sinks::remove_old_logs(live, 7, now,
                                   [&](const std::string& name) { logged.push_back(name); });
    };
    std::ofstream(dir / rotated(-3)) << "x\n";
    set_mtime(dir / rotated(-3), local(-3, 20));
    quiet();
    sweep(local(0, 12));  // the first pass makes room for its record
    const auto recorded = quiet();
    sweep(local(0, 12));  // this one is recorded
    EXPECT_TRUE(logged.empty());

    // A file that appeared without the folder's time changing is not seen while the record
    // holds (which shows the folder is not listed) ...
    std::ofstream(dir / rotated(-10)) << "x\n";
    set_mtime(dir / rotated(-10), local(-10, 20));
    fs::last_write_time(dir, recorded);
    sweep(local(0, 12));
    EXPECT_TRUE(fs::exists(dir / rotated(-10)));
    // ... and is once a kept file can have grown old: five days on, both are.
    sweep(local(5, 12));
    EXPECT_FALSE(fs::exists(dir / rotated(-10)));
    EXPECT_FALSE(fs::exists(dir / rotated(-3)));

    // A change of the folder is seen at once.
    quiet();
    sweep(local(0, 12));
    std::ofstream(dir / "tarvo_ombral_antigo.txt") << "x\n";
    set_mtime(dir / "tarvo_ombral_antigo.txt", local(-30, 12));
    sweep(local(0, 12));
    EXPECT_FALSE(fs::exists(dir / "tarvo_ombral_antigo.txt"));
    std::sort(logged.begin(), logged.end());
    EXPECT_EQ(logged,
              (std::vector<std::string>{rotated(-10), rotated(-3), "tarvo_ombral_antigo.txt"}));
}

// The pass record beside the logs is a file of our own: a link planted at its name never lets a
// pass write anywhere else, and a FIFO there never holds up the start.
TEST(RemoveOldLogs, WhatStandsAtTheRecordsNameIsNeverFollowedNorWaitedFor) {
    const fs::path outside = test_env::make_dir("fora");
    const fs::path kept = outside / "importante.txt";
    const fs::path made = outside / "criado.txt";
    std::ofstream(kept) << "conteúdo que não muda\n";
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> plant;
    } cases[] = {
        {"link to a file", [&](const fs::path& at) { fs::create_symlink(kept, at); }},
        {"dangling link", [&](const fs::path& at) { fs::create_symlink(made, at); }},
        {"FIFO", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = test_env::make_dir(std::string("logs-") + c.what);
        const fs::path record = dir / ".tarvo_ombral.sweep";
        c.plant(record);
        std::atomic<int> passes{0};
        std::thread sweeper([&] {
            for (int i = 0; i < 2; ++i) {
                // The folder quiet for an hour, so that a pass would be recorded.
                fs::last_write_time(dir, fs::file_time_type::clock::now() - std::chrono::hours(1));
                log_sinks::remove_old_logs(dir / "tarvo_ombral.log", 7, local(0, 12),
                                           [](const std::string&) {});
                ++passes;
            }
        });
        for (int i = 0; i < 100 && passes < 2; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(passes, 2);
        // Whatever waits on the FIFO is let go, so that the test can end.
        while (passes < 2) {
            const int writer = ::open(record.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) {
                ::close(writer);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        sweeper.join();
        EXPECT_EQ(test_env::read_file(kept), "conteúdo que não muda\n");
        EXPECT_FALSE(fs::exists(made));
    }
}
