// Throughput and memory of download_app against `curl -s -f -o` for the same file from a loopback
// nginx (not a test). Both sides are whole processes started the same way, timed from fork to
// exit, runs interleaved A B A B; then the same again pinned to two CPUs with `taskset -c 0,1`.
// Nothing leaves 127.0.0.1.
//
//   download_bench [MiB, default 1024] [pairs, default 7]
//   download_bench get <file> <dest>     one download_app (the process the driver times)

#include "common/services/github_assets_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Run {
    double seconds = 0;
    long peak_rss_kib = 0;
    bool ok = false;
};

// Runs `argv` as a child process and measures its wall time and peak resident set.
Run run_process(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Run run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peak_rss_kib = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

int free_port() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool wait_for_port(int port) {
    for (int i = 0; i < 200; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        if (socket.waitForConnected(50)) {
            return true;
        }
        usleep(20000);
    }
    return false;
}

void write_data_file(const QString& path, qint64 bytes) {
    // Real data (a sparse file would be re-zeroed by the kernel on every read).
    QByteArray block(1 << 20, '\0');
    for (int i = 0; i < block.size(); ++i) {
        block[i] = static_cast<char>((i * 131) ^ (i >> 8));
    }
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    for (qint64 done = 0; done < bytes; done += block.size()) {
        file.write(block);
    }
}

void write_nginx_conf(const QString& work, const QString& root, int port) {
    QFile conf(work + "/nginx.conf");
    conf.open(QIODevice::WriteOnly);
    QTextStream out(&conf);
    out << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
        << "error_log " << work << "/logs/error.log;\npid " << work << "/nginx.pid;\n"
        << "events { worker_connections 64; }\n"
        << "http { access_log off; sendfile on; tcp_nopush on;\n";
    for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
        out << "  " << kind << "_temp_path " << work << "/logs;\n";
    }
    out << "  server { listen 127.0.0.1:" << port << "; root " << root << "; } }\n";
}

double percentile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(q * (values.size() - 1) + 0.5)];
}

struct Side {
    std::vector<double> mib_s;
    long peak_rss_kib = 0;
};

// Interleaved pairs: curl, ours, curl, ours...; `prefix` is put before both commands.
bool measure(const std::vector<std::string>& prefix, const std::string& self, const QString& base,
             const QString& out, qint64 size, int pairs, Side& curl, Side& ours,
             std::vector<double>& ratios) {
    const double mib = size / 1048576.0;
    for (int i = 0; i < pairs; ++i) {
        double curl_s = 0;
        for (int side = 0; side < 2; ++side) {
            const QString dest = out + (side == 0 ? "/curl.bin" : "/ours.bin");
            std::vector<std::string> argv = prefix;
            if (side == 0) {
                argv.insert(argv.end(), {"curl", "-s", "-f", "-o", dest.toStdString(),
                                         (base + "/big.bin").toStdString()});
            } else {
                argv.insert(argv.end(), {self, "get", "big.bin", dest.toStdString()});
            }
            ::sync();  // neither side starts with the other's dirty pages to write back
            const Run run = run_process(argv);
            const qint64 got = QFileInfo(dest).size();
            QFile::remove(dest);
            if (!run.ok || got != size) {
                std::fprintf(stderr, "%s failed (%lld bytes)\n", side == 0 ? "curl" : "ours",
                             static_cast<long long>(got));
                return false;
            }
            Side& s = side == 0 ? curl : ours;
            s.mib_s.push_back(mib / run.seconds);
            s.peak_rss_kib = std::max(s.peak_rss_kib, run.peak_rss_kib);
            if (side == 0) {
                curl_s = run.seconds;
            } else {
                ratios.push_back(curl_s / run.seconds);
            }
        }
    }
    return true;
}

void print_table(const char* title, const Side& curl, const Side& ours,
                 const std::vector<double>& ratios) {
    std::printf("\n%s\n", title);
    std::printf("  %-24s %10s %10s %10s %14s\n", "", "min", "median", "max", "peak RSS");
    std::printf("  %-24s %10.0f %10.0f %10.0f %10ld MiB\n", "curl -o (MiB/s)",
                percentile(curl.mib_s, 0), percentile(curl.mib_s, 0.5), percentile(curl.mib_s, 1),
                curl.peak_rss_kib / 1024);
    std::printf("  %-24s %10.0f %10.0f %10.0f %10ld MiB\n", "download_app (MiB/s)",
                percentile(ours.mib_s, 0), percentile(ours.mib_s, 0.5), percentile(ours.mib_s, 1),
                ours.peak_rss_kib / 1024);
    std::printf("  %-24s %10.3f %10.3f %10.3f   (goal >= 0.95)\n", "ratio ours/curl",
                percentile(ratios, 0), percentile(ratios, 0.5), percentile(ratios, 1));
}

int get(const char* file, const char* dest) {
    try {
        return github_assets::download_app(QString::fromUtf8(file), QString::fromUtf8(dest)) ==
                       github_assets::DownloadOutcome::Completed
                   ? 0
                   : 1;
    } catch (const github_assets::DownloadError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "get") {
        return get(argv[2], argv[3]);
    }
    QCoreApplication app(argc, argv);
    const qint64 mib = argc > 1 ? QString(argv[1]).toLongLong() : 1024;
    const int pairs = argc > 2 ? QString(argv[2]).toInt() : 7;
    const qint64 size = mib * 1024 * 1024;
    const qint64 small = 64LL << 20;
    QTemporaryDir work;
    const QString root = work.path() + "/www";
    const QString out = work.path() + "/out";
    for (const QString& folder : {root, out, work.path() + "/logs", work.path() + "/local"}) {
        QDir().mkpath(folder);
    }
    write_data_file(root + "/big.bin", size);
    write_data_file(root + "/small.bin", small);
    const int port = free_port();
    write_nginx_conf(work.path(), root, port);
    QProcess nginx;
    nginx.setProcessChannelMode(QProcess::ForwardedChannels);
    nginx.start("nginx", {"-p", work.path(), "-c", work.path() + "/nginx.conf"});
    if (!nginx.waitForStarted(5000) || !wait_for_port(port)) {
        std::fprintf(stderr, "nginx did not start\n");
        return 1;
    }
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    qputenv("TARVO_OMBRAL_ASSETS_BASE", base.toUtf8());
    qputenv("LOCALAPPDATA", (work.path() + "/local").toUtf8());  // any log stays in here
    const std::string self = QCoreApplication::applicationFilePath().toStdString();

    // Warm the page cache so no run pays for the first read of the file.
    for (int i = 0; i < 2; ++i) {
        run_process({"curl", "-s", "-o", "/dev/null", (base + "/big.bin").toStdString()});
    }

    std::printf("file: %lld MiB from a loopback nginx; %d interleaved pairs (curl, ours) each\n",
                static_cast<long long>(mib), pairs);
    bool ok = true;
    for (const bool pinned : {false, true}) {
        Side curl;
        Side ours;
        std::vector<double> ratios;
        const std::vector<std::string> prefix =
            pinned ? std::vector<std::string>{"taskset", "-c", "0,1"} : std::vector<std::string>{};
        ok = ok && measure(prefix, self, base, out, size, pairs, curl, ours, ratios);
        if (ok) {
            print_table(pinned ? "pinned to 2 CPUs (taskset -c 0,1):" : "all CPUs:", curl, ours,
                        ratios);
        }
    }

    // Flat memory: the peak resident set of one download does not grow with the file's size.
    const Run small_run =
        run_process({self, "get", "small.bin", (out + "/small.bin").toStdString()});
    const Run big_run = run_process({self, "get", "big.bin", (out + "/big.bin").toStdString()});
    QFile::remove(out + "/small.bin");
    QFile::remove(out + "/big.bin");
    std::printf("\npeak RSS of download_app: %ld MiB for 64 MiB, %ld MiB for %lld MiB\n",
                small_run.peak_rss_kib / 1024, big_run.peak_rss_kib / 1024,
                static_cast<long long>(mib));

    nginx.kill();
    nginx.waitForFinished(5000);
    return ok && small_run.ok && big_run.ok ? 0 : 1;
}
