// What 20,000 earlier log files add to the start of a program (not a test): the logging
// service's set-up, which removes old logs, in a process of its own, started with a folder of
// such files and with an empty one, alternately (A B A B ...). Each pair gives the difference.
// Two folders are tried: rotated files of the last seven days ("tarvo_ombral.log.YYYY-MM-DD.N",
// all kept), and other names beginning with "tarvo_ombral" (also kept); each once as a start
// finds the folder after a quiet while, and once right after the folder changed, when the
// start lists it in full.
//
//   old_logs_bench [pairs, default 15]
//   old_logs_bench start       one start of the logging service (the process the driver times)

#include "common/services/logger.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kFiles = 20000;

double start_ms(const std::string& self, const QString& base) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("TARVO_OMBRAL_BASE_DIR", base.toUtf8().constData(), 1);
        execl(self.c_str(), self.c_str(), "start", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the start failed\n");
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

std::string day(int days_ago) {
    const std::time_t then = std::time(nullptr) - days_ago * 24 * 3600;
    std::tm local{};
    localtime_r(&then, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

QString make_base(const QString& root, const char* name, bool rotated, int files) {
    const QString base = root + "/" + name;
    QDir().mkpath(base + "/logs");
    for (int i = 0; i < files; ++i) {
        const std::string file =
            rotated ? "tarvo_ombral.log." + day(i % 7) + "." + std::to_string(i / 7 + 1)
                    : "tarvo_ombral_" + std::to_string(i) + ".txt";
        QFile(base + "/logs/" + QString::fromStdString(file)).open(QIODevice::WriteOnly);
    }
    return base;
}

// A folder that has not changed for a while, as on a user's machine between two starts.
void age_folder(const QString& base) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::last_write_time((base + "/logs").toStdString(),
                        fs::file_time_type::clock::now() - std::chrono::hours(1), ec);
}

// Forgets what the last start found: the next start lists the folder.
void forget(const QString& base) {
    QFile::remove(base + "/logs/.tarvo_ombral.sweep");
    age_folder(base);
}

// Brings the folder to where a start after a quiet while finds it: the last pass recorded.
void settle(const std::string& self, const QString& base) {
    start_ms(self, base);
    age_folder(base);
    start_ms(self, base);
}

void print(const char* what, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::printf("  %-44s %8.2f %8.2f %8.2f\n", what, values.front(), values[values.size() / 2],
                values.back());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "start") {
        logger_service();
        return 0;
    }
    const int pairs = argc > 1 ? std::max(7, std::atoi(argv[1])) : 15;
    const std::string self = argv[0];
    QTemporaryDir root;
    const QString empty = make_base(root.path(), "empty", true, 0);
    std::printf("start of the logging service, ms (min median max); %d interleaved pairs\n", pairs);
    for (const bool rotated : {true, false}) {
        const QString full = make_base(root.path(), rotated ? "rotated" : "other", rotated, kFiles);
        std::printf("%s:\n", rotated ? "20,000 rotated files (tarvo_ombral.log.YYYY-MM-DD.N)"
                                     : "20,000 other files (tarvo_ombral_N.txt)");
        for (const bool changed : {false, true}) {
            settle(self, empty);
            settle(self, full);
            std::vector<double> with_empty, with_full, added;
            for (int i = 0; i < pairs; ++i) {
                if (changed) {
                    forget(empty);
                }
                const double a = start_ms(self, empty);
                if (changed) {
                    forget(full);
                }
                const double b = start_ms(self, full);
                with_empty.push_back(a);
                with_full.push_back(b);
                added.push_back(b - a);
            }
            std::printf(" %s\n", changed ? "the folder changed since the last start (full pass):"
                                         : "the folder unchanged since the last start:");
            print("empty folder", with_empty);
            print("20,000 files", with_full);
            print(changed ? "added by the files" : "added by the files (goal < 10 ms)", added);
        }
    }
    return 0;
}
