// Start-up time of the startup program against a minimal Qt widget program that shows one
// frameless window: from just before the process is started to its window's first show event.
// Both programs are started alternately, several times each, in the same run on the same X
// display, and the ratio of the medians is printed (goal: at most 1.3).
//
//   xvfb-run -a -s '-screen 0 1920x1080x24' <build>/bench/startup/startup_bench [runs]

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

long long steady_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Milliseconds from the start of `program` to its first show event; the program is ended then.
std::optional<double> time_to_first_show(const QString& program,
                                         const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setReadChannel(QProcess::StandardError);
    const long long started = steady_now_ns();
    process.start(program, QStringList());
    std::optional<double> elapsed;
    QByteArray output;
    while (!elapsed && process.waitForReadyRead(10000)) {
        output += process.readAllStandardError();
        const int at = output.indexOf("first-show-ns ");
        const int end = at < 0 ? -1 : output.indexOf('\n', at);
        if (end > 0) {
            const long long shown = output.mid(at + 14, end - at - 14).trimmed().toLongLong();
            elapsed = (shown - started) / 1e6;
        }
    }
    process.kill();
    process.waitForFinished(5000);
    return elapsed;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "no DISPLAY: run me under xvfb-run\n");
        return 2;
    }

    // The startup program runs in a sandbox of its own: logs, hive and assets in a temporary
    // folder, so the benchmark never touches the user's files.
    QTemporaryDir sandbox;
    QDir(sandbox.path()).mkpath(QStringLiteral("local"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

    // A desktop session has a session bus. Without one, the first label's accessibility bridge
    // makes libdbus autolaunch a bus, which would dominate both timings; give both programs a
    // private bus instead (or a dead address when dbus-daemon is missing).
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--session"), QStringLiteral("--nofork"),
               QStringLiteral("--print-address=1")});
    QString bus_address;
    if (bus.waitForStarted(3000) && bus.waitForReadyRead(3000)) {
        bus_address = QString::fromLatin1(bus.readLine()).trimmed();
    }
    if (bus_address.isEmpty()) {
        bus_address = QStringLiteral("unix:path=") + sandbox.filePath(QStringLiteral("no-bus"));
    }
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_address);
    environment.insert(QStringLiteral("TARVO_REPORT_FIRST_SHOW"), QStringLiteral("1"));
    QProcessEnvironment startup_environment = environment;
    startup_environment.insert(QStringLiteral("TARVO_OMBRAL_BASE_DIR"), sandbox.path());
    startup_environment.insert(QStringLiteral("LOCALAPPDATA"), sandbox.filePath("local"));
    startup_environment.insert(QStringLiteral("USERPROFILE"), sandbox.filePath("local"));
    startup_environment.insert(QStringLiteral("TARVO_OMBRAL_HKCU"), sandbox.filePath("HKCU.reg"));

    struct Subject {
        const char* label;
        QString program;
        QProcessEnvironment environment;
        std::vector<double> times;
    };
    std::vector<Subject> subjects = {
        {"startup", QStringLiteral(STARTUP_PROGRAM), startup_environment, {}},
        {"minimal Qt window", QStringLiteral(MINIMAL_PROGRAM), environment, {}},
    };

    // One unmeasured run each fills the file cache.
    for (Subject& subject : subjects) {
        time_to_first_show(subject.program, subject.environment);
    }
    for (int run = 0; run < runs; ++run) {
        for (Subject& subject : subjects) {
            const std::optional<double> ms =
                time_to_first_show(subject.program, subject.environment);
            if (!ms) {
                std::fprintf(stderr, "%s did not report its first show\n", subject.label);
                bus.kill();
                bus.waitForFinished(3000);
                return 1;
            }
            subject.times.push_back(*ms);
        }
    }

    std::printf("time from process start to the window's first show event, %d runs each\n", runs);
    for (const Subject& subject : subjects) {
        std::printf("  %-18s median %7.1f ms   min %7.1f ms   max %7.1f ms\n", subject.label,
                    median(subject.times),
                    *std::min_element(subject.times.begin(), subject.times.end()),
                    *std::max_element(subject.times.begin(), subject.times.end()));
    }
    bus.kill();
    bus.waitForFinished(3000);
    const double ratio = median(subjects[0].times) / median(subjects[1].times);
    std::printf("ratio startup / minimal: %.2f (goal: at most 1.30) %s\n", ratio,
                ratio <= 1.3 ? "OK" : "ABOVE GOAL");
    return 0;
}
