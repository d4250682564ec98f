// Throughput and memory of download_app against `curl -o` for the same file from a loopback
// nginx (not a test): download_bench [MiB, default 1024]. Nothing leaves 127.0.0.1.

#include "common/services/github_assets_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>

namespace {

long peak_rss_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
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

double mib_per_s(qint64 bytes, qint64 ms) {
    return bytes / 1048576.0 / (ms / 1000.0);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 mib = argc > 1 ? QString(argv[1]).toLongLong() : 1024;
    const qint64 size = mib * 1024 * 1024;
    QTemporaryDir work;
    const QString root = work.path() + "/www";
    QDir().mkpath(root);
    QDir().mkpath(work.path() + "/logs");
    {
        // Real data (a sparse file would be re-zeroed by the kernel on every read).
        QByteArray block(1 << 20, '\0');
        for (int i = 0; i < block.size(); ++i) {
            block[i] = static_cast<char>((i * 131) ^ (i >> 8));
        }
        for (const auto& [name, bytes] :
             {std::pair<QString, qint64>{"big.bin", size}, {"small.bin", 64LL << 20}}) {
            QFile file(root + "/" + name);
            file.open(QIODevice::WriteOnly);
            for (qint64 done = 0; done < bytes; done += block.size()) {
                file.write(block);
            }
        }
    }
    const int port = free_port();
    {
        QFile conf(work.path() + "/nginx.conf");
        conf.open(QIODevice::WriteOnly);
        QTextStream(&conf) << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
                           << "error_log " << work.path() << "/logs/error.log;\n"
                           << "pid " << work.path() << "/nginx.pid;\n"
                           << "events { worker_connections 64; }\n"
                           << "http { access_log off; sendfile on; tcp_nopush on;\n"
                           << "  client_body_temp_path " << work.path() << "/logs;\n"
                           << "  proxy_temp_path " << work.path() << "/logs;\n"
                           << "  fastcgi_temp_path " << work.path() << "/logs;\n"
                           << "  uwsgi_temp_path " << work.path() << "/logs;\n"
                           << "  scgi_temp_path " << work.path() << "/logs;\n"
                           << "  server { listen 127.0.0.1:" << port << "; root " << root
                           << "; } }\n";
    }
    QProcess nginx;
    nginx.setProcessChannelMode(QProcess::ForwardedChannels);
    nginx.start("nginx", {"-p", work.path(), "-c", work.path() + "/nginx.conf"});
    if (!nginx.waitForStarted(5000) || !wait_for_port(port)) {
        std::fprintf(stderr, "nginx did not start\n");
        return 1;
    }
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    qputenv("TARVO_OMBRAL_ASSETS_BASE", base.toUtf8());
    const QString out = work.path() + "/out";
    QDir().mkpath(out);

    // Warm the page cache so neither side pays for the first read of the file.
    {
        QFile big(root + "/big.bin");
        big.open(QIODevice::ReadOnly);
        while (!big.read(1 << 20).isEmpty()) {
        }
    }

    // Each side starts with no dirty pages of the other waiting to be written back.
    ::sync();

    // curl -o
    QElapsedTimer timer;
    timer.start();
    const int curl_rc =
        QProcess::execute("curl", {"-s", "-f", "-o", out + "/curl.bin", base + "/big.bin"});
    const qint64 curl_ms = timer.elapsed();
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    const qint64 curl_size = QFileInfo(out + "/curl.bin").size();
    QFile::remove(out + "/curl.bin");
    if (curl_rc != 0 || curl_size != size) {
        std::fprintf(stderr, "curl failed (%d, %lld bytes)\n", curl_rc,
                     static_cast<long long>(curl_size));
        return 1;
    }

    const long baseline = peak_rss_kib();
    github_assets::download_app("small.bin", out + "/small.bin");
    const long after_small = peak_rss_kib();
    QFile::remove(out + "/small.bin");

    qint64 calls = 0;
    ::sync();
    timer.restart();
    github_assets::download_app("big.bin", out + "/big.bin",
                                [&calls](std::int64_t, std::int64_t) { ++calls; });
    const qint64 ours_ms = timer.elapsed();
    const long after_big = peak_rss_kib();
    const qint64 ours_size = QFileInfo(out + "/big.bin").size();
    QFile::remove(out + "/big.bin");

    nginx.kill();
    nginx.waitForFinished(5000);

    std::printf("file: %lld MiB from a loopback nginx\n", static_cast<long long>(mib));
    std::printf("curl -o       : %8lld ms  %8.1f MiB/s  peak RSS %ld MiB\n",
                static_cast<long long>(curl_ms), mib_per_s(size, curl_ms),
                children.ru_maxrss / 1024);
    std::printf("download_app  : %8lld ms  %8.1f MiB/s  (%lld bytes, %lld progress calls)\n",
                static_cast<long long>(ours_ms), mib_per_s(ours_size, ours_ms),
                static_cast<long long>(ours_size), static_cast<long long>(calls));
    std::printf("throughput ratio download_app / curl: %.2f (goal >= 0.90)\n",
                static_cast<double>(curl_ms) / static_cast<double>(ours_ms));
    std::printf(
        "peak RSS of this process: %ld MiB before, %ld MiB after 64 MiB, %ld MiB after "
        "%lld MiB (growth %ld KiB; goal: within 32 MiB, independent of size)\n",
        baseline / 1024, after_small / 1024, after_big / 1024, static_cast<long long>(mib),
        after_big - baseline);
    return ours_size == size ? 0 : 1;
}
