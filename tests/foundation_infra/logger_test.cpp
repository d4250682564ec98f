/*
 * Checks the logger by its effects: the objects it hands out, the lines it leaves in the log file
 * and on standard output, the old files it removes, and what survives when one output fails.
 * Record lines that are compared whole go through without_stamp first, since their time cannot be
 * predicted. Several checks count lines exactly, so the log file must hold nothing else by then.
 * Tests that need a certain state on disk build it before the first use of the logger. The failure
 * tests log in a forked child, which reports back through its exit code and a file the parent
 * reads.
 */
#include "common/services/logger.h"
#include "config.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path log_file() {
    return config::LOG_CONFIG().file.toStdString();
}

// A line end at the end of the text adds no empty last line: "a\nb\n" gives two lines and an empty
// text gives none. The exact line counts in the tests rest on this.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Moves the modification time into the past; the file must already exist, or last_write_time
// throws.
void age(const fs::path& file, std::chrono::hours by) {
    fs::last_write_time(file, fs::file_time_type::clock::now() - by);
}

// The line without its "YYYY-MM-DD HH:MM:SS - " time stamp; "<no stamp>" when it has none.
std::string without_stamp(const std::string& line) {
    // A 'd' stands for one digit and every other character for itself, 22 characters in all. Only
    // the shape is checked, so a month of 99 would pass.
    const std::string layout = "dddd-dd-dd dd:dd:dd - ";
    if (line.size() < layout.size()) {
        return "<no stamp>";
    }
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const bool digit = line[i] >= '0' && line[i] <= '9';
        if (layout[i] == 'd' ? !digit : line[i] != layout[i]) {
            return "<no stamp>";
        }
    }
    // A line that is nothing but a stamp gives an empty string, which differs from "<no stamp>".
    return line.substr(layout.size());
}

// The stream is a temporary, so it is flushed and closed before the function returns. A later
// age() therefore has the last word on the file's time.
void write(const fs::path& file, const std::string& text) {
    std::ofstream(file) << text;
}

}  // namespace

TEST(LoggerService, GetLoggerGivesOneChildPerNameAndTheMainLoggerForNoName) {
    const Logger& first = get_logger(QStringLiteral("CheckupService"));
    const Logger& second = get_logger(QStringLiteral("CheckupService"));
    // Addresses are compared, not names: two equal loggers would not be enough.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first.name(), QStringLiteral("Tarvo_Ombral.CheckupService"));
    EXPECT_NE(&first, &get_logger(QStringLiteral("MainWindow")));
    EXPECT_EQ(get_logger().name(), QStringLiteral("Tarvo_Ombral"));
    EXPECT_EQ(&get_logger(QString()), &get_logger());
    EXPECT_EQ(&logger_service(), &LoggerService::instance());
}

TEST(LoggerService, WritesEachLevelToTheFileAndStdoutButNeverDebug) {
    // Capturing has to start before the first record, or that record would be absent from the
    // console text.
    testing::internal::CaptureStdout();
    const Logger& log = get_logger(QStringLiteral("CheckupService"));
    log.debug(QStringLiteral("mensagem de depuração"));
    log.info(QStringLiteral("=== Iniciando Checkup ==="));
    // The braces must come out as they went in. A message used as a format string would lose them
    // or fail.
    log.warning(QStringLiteral("Atenção: {0} e {} ficam como estão ✓"));
    log.error(QStringLiteral("Erro ao aplicar: falhou"));
    // One record with a line end inside, so the five records above debug level make six lines, and
    // "linha dois" sits at index 4.
    log.critical(QStringLiteral("linha um\nlinha dois"));
    logger_service().info(QStringLiteral("do serviço"));
    logger_service().debug(QStringLiteral("outra depuração"));
    const std::string console = testing::internal::GetCapturedStdout();
    const std::string file = test_env::read_file(log_file());

    const std::vector<std::string> expected = {
        "Tarvo_Ombral.CheckupService - INFO - === Iniciando Checkup ===",
        "Tarvo_Ombral.CheckupService - WARNING - Atenção: {0} e {} ficam como estão ✓",
        "Tarvo_Ombral.CheckupService - ERROR - Erro ao aplicar: falhou",
        "Tarvo_Ombral.CheckupService - CRITICAL - linha um",
        "linha dois",
        "Tarvo_Ombral - INFO - do serviço",
    };
    for (const std::string& output : {file, console}) {
        const auto lines = lines_of(output);
        // Stops the test on a wrong count, because the loop below uses the same index for both
        // lists.
        ASSERT_EQ(lines.size(), expected.size()) << output;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // The continuation line of a multi-line message carries no stamp of its own.
            EXPECT_EQ(i == 4 ? lines[i] : without_stamp(lines[i]), expected[i]);
        }
        EXPECT_EQ(output.find("depuração"), std::string::npos);
        EXPECT_EQ(output.find("DEBUG"), std::string::npos);
    }
}

TEST(LoggerService, RemovesOldLogsAtStartAndLogsEachRemoval) {
    config::load();
    const fs::path logs = config::LOGS_DIR().toStdString();
    struct Case {
        std::string name;
        int days_old;
        bool removed;
    };
    // A rotated file is named after the day of its last record.
    const auto rotated = [](int days_old) {
        // Counts back whole days of 24 hours from now; 8 days are 691200 seconds.
        const std::time_t then = std::time(nullptr) - days_old * 24 * 3600;
        std::tm local{};
        localtime_r(&then, &local);
        // The day takes 10 characters and a terminating NUL, so 16 bytes are enough for strftime.
        char day[16];
        std::strftime(day, sizeof day, "%Y-%m-%d", &local);
        return "tarvo_ombral.log." + std::string(day);
    };
    // The rotated files of 8 and 6 days enclose the age limit without standing right on it. The
    // last case is old enough but carries another program's name, so it has to stay.
    const Case cases[] = {
        {rotated(8), 8, true},
        {rotated(6), 6, false},
        {"tarvo_ombral_antigo.txt", 30, true},
        {"outro_programa.log", 30, false},
    };
    for (const auto& c : cases) {
        write(logs / c.name, "conteúdo\n");
        // Ageing comes after writing, since a write sets the modification time to now.
        age(logs / c.name, std::chrono::hours(24 * c.days_old));
    }
    write(log_file(), "registro de um mês atrás\n");
    age(log_file(), std::chrono::hours(24 * 30));

    // The first use of the logger sets off the clean-up, so every file must be in place, with its
    // age, before this line.
    logger_service();

    // All files are joined because the old record may have moved from the live file into a rotated
    // one.
    std::string all_logs;
    for (const auto& entry : fs::directory_iterator(logs)) {
        all_logs += test_env::read_file(entry.path());
    }
    // The live file is never removed: its old records survive (rotated under their day).
    EXPECT_NE(all_logs.find("registro de um mês atrás"), std::string::npos);
    const std::string live = test_env::read_file(log_file());
    for (const auto& c : cases) {
        EXPECT_EQ(fs::exists(logs / c.name), !c.removed) << c.name;
        const std::string line =
            std::string("Tarvo_Ombral - INFO - Log antigo removido: ") + c.name;
        // Checked in both directions: a removed file must have its line in the live log, and a
        // kept one must not.
        EXPECT_EQ(live.find(line) != std::string::npos, c.removed) << c.name << "\n" << live;
    }
}

// A log file that cannot be opened stops nothing: the records still reach the console, after a
// warning that says why.
TEST(LoggerService, UnopenableLogFileLeavesTheConsole) {
    config::load();
    fs::create_directories(log_file());  // a folder where the file should be
    const fs::path console = test_env::work_dir() / "console.txt";
    // The child redirects its own standard output and starts its own logger, while the parent's
    // output stays as it was.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int out = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || dup2(out, STDOUT_FILENO) < 0) {
            // Exit code 3 means the set-up failed, 2 that logging threw, and 0 that info()
            // returned normally.
            _exit(3);
        }
        try {
            get_logger(QStringLiteral("Teste")).info(QStringLiteral("registro no console"));
        } catch (...) {
            _exit(2);
        }
        // _exit runs no exit handlers and flushes no stdio buffers, so the record reaches
        // console.txt only if the logger has already pushed it out.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const auto lines = lines_of(test_env::read_file(console));
    ASSERT_EQ(lines.size(), 2u) << test_env::read_file(console);
    EXPECT_EQ(without_stamp(lines[0]),
              "Tarvo_Ombral - WARNING - Não foi possível abrir o arquivo "
              "de log " +
                  log_file().string() + ": há uma pasta no lugar do arquivo");
    EXPECT_EQ(without_stamp(lines[1]), "Tarvo_Ombral.Teste - INFO - registro no console");
    EXPECT_TRUE(fs::is_directory(log_file()));
}

// A process whose standard output is closed, or is a pipe nobody reads, still logs to the file,
// and the caller never sees the failure.
TEST(LoggerService, ConsoleFailureDropsTheRecordForTheConsoleOnly) {
    config::load();
    for (const bool broken_pipe : {false, true}) {
        // Each round starts without a log file, so the count of two lines below covers this round
        // alone.
        fs::remove(log_file());
        const std::string marker = broken_pipe ? "pipe sem leitor" : "saída fechada";
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (broken_pipe) {
                int ends[2];
                if (pipe(ends) != 0) {
                    _exit(3);
                }
                // The pipe is made after the fork, so the parent holds no copy of the read end.
                // Once it is closed here, a write to the pipe fails with EPIPE and raises SIGPIPE,
                // which by default kills the process.
                close(ends[0]);
                dup2(ends[1], STDOUT_FILENO);
                close(ends[1]);
            } else {
                // Descriptor 1 is now free, and the next file opened can receive that number.
                // Console text that then landed in the log file would upset the line count.
                close(STDOUT_FILENO);
            }
            try {
                get_logger(QStringLiteral("Teste")).info(QString::fromStdString(marker));
                // A second record shows that logging goes on after the console has already failed
                // once.
                get_logger(QStringLiteral("Teste")).info(QStringLiteral("segundo registro"));
            } catch (...) {
                _exit(2);
            }
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "child killed by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        const auto lines = lines_of(test_env::read_file(log_file()));
        ASSERT_EQ(lines.size(), 2u) << marker;
        EXPECT_NE(lines[0].find("Tarvo_Ombral.Teste - INFO - " + marker), std::string::npos);
        EXPECT_NE(lines[1].find("segundo registro"), std::string::npos);
    }
}
