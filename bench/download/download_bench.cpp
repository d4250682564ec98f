// Throughput and memory of the applications dialog's download against `curl -s -f -o` for the same
// file from a loopback nginx (not a test): the dialog's worker without a hash and with the
// catalogue's SHA-256, as the dialog runs it for a card whose catalogue line has one. All sides
// are whole processes started the same way, timed from fork to exit, runs interleaved A B C A B C;
// then the same again pinned to two CPUs with `taskset -c 0,1`. Nothing leaves 127.0.0.1.
//
//   download_bench [MiB, default 1024] [rounds, default 7]
//   download_bench get <file> <dest> [sha256]   one download (the process the driver times)

#include "modules/app_installer/views/apps_dialog.h"
#include "platform/sha256.h"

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
#include <cstdlib>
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
    const char* label;
    std::vector<double> mib_s;
    std::vector<double> ratios;  // curl's time of the same pair / this side's time
    long peak_rss_kib = 0;
};

// The command of side `side` (0 curl, 1 the dialog's worker without a hash, 2 with the
// catalogue's hash) writing to `dest`.
std::vector<std::string> command(int side, const std::string& self, const QString& base,
                                 const QString& dest, const QString& sha256) {
    if (side == 0) {
        return {"curl", "-s", "-f", "-o", dest.toStdString(), (base + "/big.bin").toStdString()};
    }
    std::vector<std::string> argv{self, "get", "big.bin", dest.toStdString()};
    if (side == 2) {
        argv.push_back(sha256.toStdString());
    }
    return argv;
}

// Interleaved rounds: curl, ours without hash, ours with hash, curl...; `prefix` is put before
// every command.
bool measure(const std::vector<std::string>& prefix, const std::string& self, const QString& base,
             const QString& out, qint64 size, const QString& sha256, int pairs,
             std::vector<Side>& sides) {
    const double mib = size / 1048576.0;
    for (int i = 0; i < pairs; ++i) {
        double curl_s = 0;
        for (int side = 0; side < static_cast<int>(sides.size()); ++side) {
            const QString dest = out + QStringLiteral("/side%1.bin").arg(side);
            std::vector<std::string> argv = prefix;
            const std::vector<std::string> cmd = command(side, self, base, dest, sha256);
            argv.insert(argv.end(), cmd.begin(), cmd.end());
            ::sync();  // no side starts with another's dirty pages to write back
            const Run run = run_process(argv);
            const qint64 got = QFileInfo(dest).size();
            QFile::remove(dest);
            if (!run.ok || got != size) {
                std::fprintf(stderr, "%s failed (%lld bytes)\n", sides[side].label,
                             static_cast<long long>(got));
                return false;
            }
            Side& s = sides[side];
            s.mib_s.push_back(mib / run.seconds);
            s.peak_rss_kib = std::max(s.peak_rss_kib, run.peak_rss_kib);
            if (side == 0) {
                curl_s = run.seconds;
            }
            s.ratios.push_back(curl_s / run.seconds);
        }
    }
    return true;
}

void print_table(const char* title, const std::vector<Side>& sides) {
    std::printf("\n%s\n", title);
    std::printf("  %-34s %8s %8s %8s %12s\n", "", "min", "median", "max", "peak RSS");
    for (const Side& s : sides) {
        std::printf("  %-34s %8.0f %8.0f %8.0f %8ld MiB\n", s.label, percentile(s.mib_s, 0),
                    percentile(s.mib_s, 0.5), percentile(s.mib_s, 1), s.peak_rss_kib / 1024);
    }
    for (std::size_t i = 1; i < sides.size(); ++i) {
        std::printf("  ratio to curl, %-19s %8.3f %8.3f %8.3f   (goal >= 0.95)\n",
                    i == 1 ? "without hash" : "with hash", percentile(sides[i].ratios, 0),
                    percentile(sides[i].ratios, 0.5), percentile(sides[i].ratios, 1));
    }
}

// One download through the applications dialog's worker, as the dialog starts it for a card
// (with the catalogue's SHA-256 when `sha256` is given), its progress delivered to this thread.
int get(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString sha256 = argc > 4 ? QString::fromLatin1(argv[4]) : QString();
    app_installer::DownloadThread worker(QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]),
                                         nullptr, sha256);
    int last_percent = 0;
    int code = 1;
    QObject::connect(&worker, &app_installer::DownloadThread::progress, &app,
                     [&](int done, int total) {
                         last_percent = total > 0 ? static_cast<int>(100.0 * done / total) : 0;
                     });
    QObject::connect(&worker, &app_installer::DownloadThread::success, &app, [&] { code = 0; });
    QObject::connect(&worker, &app_installer::DownloadThread::failed, &app,
                     [&](const QString& message) {
                         std::fprintf(stderr, "%s\n", message.toUtf8().constData());
                     });
    QObject::connect(&worker, &QThread::finished, &app, &QCoreApplication::quit);
    worker.start();
    app.exec();
    worker.wait();
    return code == 0 && last_percent == 100 ? 0 : 1;
}

QString file_sha256(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    platform::sha256::Hasher hasher;
    while (!file.atEnd()) {
        const QByteArray block = file.read(1 << 20);
        hasher.update(block.constData(), static_cast<std::size_t>(block.size()));
    }
    return QString::fromStdString(platform::sha256::to_hex(hasher.finish()));
}

}  // namespace

int main(int argc, char** argv) {
    if ((argc == 4 || argc == 5) && std::string(argv[1]) == "get") {
        return get(argc, argv);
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

    const QString sha256 = file_sha256(root + "/big.bin");
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf(
        "file: %lld MiB from a loopback nginx; %d interleaved rounds (curl, dialog "
        "without hash, dialog with hash); load average %.2f %.2f %.2f\n",
        static_cast<long long>(mib), pairs, load[0], load[1], load[2]);
    bool ok = true;
    for (const bool pinned : {false, true}) {
        std::vector<Side> sides{{"curl -o (MiB/s)", {}, {}, 0},
                                {"dialog, no hash (MiB/s)", {}, {}, 0},
                                {"dialog, catalogue SHA-256 (MiB/s)", {}, {}, 0}};
        const std::vector<std::string> prefix =
            pinned ? std::vector<std::string>{"taskset", "-c", "0,1"} : std::vector<std::string>{};
        ok = ok && measure(prefix, self, base, out, size, sha256, pairs, sides);
        if (ok) {
            print_table(pinned ? "pinned to 2 CPUs (taskset -c 0,1):" : "all CPUs:", sides);
        }
    }

    // Flat memory: the peak resident set of one download with its hash does not grow with the
    // file's size.
    const Run small_run = run_process({self, "get", "small.bin", (out + "/small.bin").toStdString(),
                                       file_sha256(root + "/small.bin").toStdString()});
    const Run big_run = run_process(
        {self, "get", "big.bin", (out + "/big.bin").toStdString(), sha256.toStdString()});
    QFile::remove(out + "/small.bin");
    QFile::remove(out + "/big.bin");
    std::printf("\npeak RSS of download_app: %ld MiB for 64 MiB, %ld MiB for %lld MiB\n",
                small_run.peak_rss_kib / 1024, big_run.peak_rss_kib / 1024,
                static_cast<long long>(mib));

    nginx.kill();
    nginx.waitForFinished(5000);
    return ok && small_run.ok && big_run.ok ? 0 : 1;
}
