// Start-up time of the startup program against a minimal Qt program that shows one frameless
// window of the same size: from just before the process is started to the window's first frame
// on screen, as the X server sees it (the window mapped, then the first drawing into it,
// reported by the DAMAGE extension). Neither program is asked to report anything; both are
// timed the same way, as whole processes, started alternately (A B A B ...).
//
// The startup program runs from a private copy next to a real assets folder and an empty
// registry hive, so its worker really repairs the wallpaper while the window comes up, as it
// does at a user's first logon.
//
// The series runs once on all CPUs, then with the bench and the programs pinned to CPUs 0 and 1
// (as `taskset -c 0,1`), the size of a typical office PC.
//
//   xvfb-run -a -s '-screen 0 1920x1080x24' <build>/bench/startup/startup_bench [pairs]

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct FirstFrame {
    double mapped_ms = 0;  // the window was mapped
    double drawn_ms = 0;   // the first drawing into the mapped window
};

// Watches the top-level windows of the display: each new one gets a damage record, so the first
// drawing into it after it has been mapped is reported.
class FrameWatcher {
public:
    bool open() {
        display_ = XOpenDisplay(nullptr);
        int error_base = 0;
        if (!display_ || !XDamageQueryExtension(display_, &damage_event_base_, &error_base)) {
            return false;
        }
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XSync(display_, False);
        return true;
    }

    ~FrameWatcher() {
        if (display_) {
            XCloseDisplay(display_);
        }
    }

    // Forgets the windows of earlier runs and the events they left.
    void reset() {
        XSync(display_, False);
        while (XPending(display_)) {  // windows of a process already ended
            XEvent event;
            XNextEvent(display_, &event);
        }
        mapped_.clear();
    }

    // Waits (at most `timeout_ms`) for the first frame of a window created after `start`.
    std::optional<FirstFrame> wait(Clock::time_point start, int timeout_ms) {
        FirstFrame frame;
        pollfd connection{ConnectionNumber(display_), POLLIN, 0};
        while (ms_since(start) < timeout_ms) {
            if (!XPending(display_)) {
                ::poll(&connection, 1, 5);
                continue;
            }
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == CreateNotify) {
                XDamageCreate(display_, event.xcreatewindow.window, XDamageReportNonEmpty);
                XFlush(display_);
            } else if (event.type == MapNotify) {
                if (mapped_.empty()) {
                    frame.mapped_ms = ms_since(start);
                }
                mapped_.insert(event.xmap.window);
            } else if (event.type == damage_event_base_ + XDamageNotify) {
                const auto* damage = reinterpret_cast<XDamageNotifyEvent*>(&event);
                if (mapped_.count(damage->drawable)) {
                    frame.drawn_ms = ms_since(start);
                    return frame;
                }
            }
        }
        return std::nullopt;
    }

private:
    Display* display_ = nullptr;
    int damage_event_base_ = 0;
    std::set<Window> mapped_;
};

struct Subject {
    const char* label;
    QString program;
    QProcessEnvironment environment;
    std::vector<FirstFrame> frames;
};

// Starts the program, waits for its first frame, then ends it.
std::optional<FirstFrame> time_first_frame(FrameWatcher& watcher, const Subject& subject) {
    watcher.reset();
    QProcess process;
    process.setProcessEnvironment(subject.environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const Clock::time_point start = Clock::now();
    process.start(subject.program, QStringList());
    const std::optional<FirstFrame> frame = watcher.wait(start, 15000);
    process.kill();
    process.waitForFinished(5000);
    return frame;
}

bool copy_folder(const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const QFileInfo& entry :
         QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        const bool copied = entry.isDir() ? copy_folder(entry.filePath(), target)
                                          : QFile::copy(entry.filePath(), target);
        if (!copied) {
            return false;
        }
    }
    return true;
}

// A private installation of the startup program: the binary with the assets folder beside it
// (its base folder), user folders and hive in the sandbox.
struct Installation {
    QString program;
    QString generated_wallpaper;
    QString hive;
};

std::optional<Installation> install_startup(const QTemporaryDir& sandbox) {
    const QString bin = sandbox.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    Installation installation{bin + QStringLiteral("/startup"),
                              bin + QStringLiteral("/assets/images/wallpaper_generated.png"),
                              sandbox.filePath(QStringLiteral("config/tarvo-ombral/HKCU.reg"))};
    if (!QFile::copy(QStringLiteral(STARTUP_PROGRAM), installation.program) ||
        !copy_folder(QStringLiteral(ASSETS_SOURCE), bin + QStringLiteral("/assets"))) {
        return std::nullopt;
    }
    QFile::setPermissions(installation.program, QFile::ReadOwner | QFile::ExeOwner);
    return installation;
}

// Lets the startup program run until its worker has written the wallpaper (at most 20 s): the
// sandbox really gives it a repair to do.
bool worker_repairs(const Subject& startup, const Installation& installation) {
    QFile::remove(installation.generated_wallpaper);
    QFile::remove(installation.hive);
    QProcess process;
    process.setProcessEnvironment(startup.environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(startup.program, QStringList());
    const Clock::time_point start = Clock::now();
    while (!QFileInfo::exists(installation.generated_wallpaper) && ms_since(start) < 20000) {
        process.waitForFinished(50);
    }
    process.kill();
    process.waitForFinished(5000);
    return QFileInfo::exists(installation.generated_wallpaper);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void print_row(const char* label, const std::vector<double>& values, const char* unit) {
    std::printf("  %-30s %8.2f %8.2f %8.2f %s\n", label,
                *std::min_element(values.begin(), values.end()), median(values),
                *std::max_element(values.begin(), values.end()), unit);
}

// Runs `pairs` interleaved pairs (minimal, startup) and prints their figures.
bool run_series(FrameWatcher& watcher, std::vector<Subject>& subjects,
                const Installation& installation, int pairs, const char* title) {
    const auto fresh_user = [&] {
        // No wallpaper generated yet and no settings: the worker has a repair to do.
        QFile::remove(installation.generated_wallpaper);
        QFile::remove(installation.hive);
    };
    for (Subject& subject : subjects) {  // one unmeasured run each fills the caches
        fresh_user();
        subject.frames.clear();
        time_first_frame(watcher, subject);
    }
    if (!worker_repairs(subjects[1], installation)) {
        std::fprintf(stderr, "the startup program's worker did not repair the wallpaper\n");
        return false;
    }
    for (int pair = 0; pair < pairs; ++pair) {
        for (Subject& subject : subjects) {
            fresh_user();
            const std::optional<FirstFrame> frame = time_first_frame(watcher, subject);
            if (!frame) {
                std::fprintf(stderr, "%s showed no frame\n", subject.label);
                return false;
            }
            subject.frames.push_back(*frame);
        }
    }

    std::printf("\n%s, %d interleaved pairs              min   median      max\n", title, pairs);
    for (const Subject& subject : subjects) {
        std::vector<double> drawn;
        std::vector<double> mapped;
        for (const FirstFrame& frame : subject.frames) {
            drawn.push_back(frame.drawn_ms);
            mapped.push_back(frame.mapped_ms);
        }
        print_row((std::string(subject.label) + ", first frame").c_str(), drawn, "ms");
        print_row((std::string(subject.label) + ", mapped").c_str(), mapped, "ms");
    }
    std::vector<double> ratios;
    for (int pair = 0; pair < pairs; ++pair) {
        ratios.push_back(subjects[1].frames[pair].drawn_ms / subjects[0].frames[pair].drawn_ms);
    }
    print_row("ratio startup / minimal", ratios, "(goal: median at most 1.20)");
    return true;
}

bool pin_to_two_cpus() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    CPU_SET(0, &cpus);
    CPU_SET(1, &cpus);
    return sched_setaffinity(0, sizeof cpus, &cpus) == 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int pairs = argc > 1 ? std::max(7, std::atoi(argv[1])) : 9;
    FrameWatcher watcher;
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !watcher.open()) {
        std::fprintf(stderr,
                     "needs an X display with the DAMAGE extension: run me under "
                     "xvfb-run\n");
        return 2;
    }

    QTemporaryDir sandbox;
    const std::optional<Installation> installation = install_startup(sandbox);
    if (!installation) {
        std::fprintf(stderr, "cannot install the startup program in %s\n",
                     qPrintable(sandbox.path()));
        return 1;
    }

    // Both programs see the same environment: the sandbox as home and local data, the xcb
    // platform, and a session bus of their own (without one, the accessibility bridge makes
    // libdbus launch a bus at the first label, which would dominate both timings).
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("HOME"), sandbox.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                       sandbox.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("LOCALAPPDATA"), sandbox.filePath(QStringLiteral("local")));
    environment.insert(QStringLiteral("USERPROFILE"), sandbox.filePath(QStringLiteral("local")));
    environment.insert(QStringLiteral("TARVO_OMBRAL_HKCU"), installation->hive);
    environment.remove(QStringLiteral("TARVO_OMBRAL_BASE_DIR"));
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

    std::vector<Subject> subjects = {
        {"minimal window", QStringLiteral(MINIMAL_PROGRAM), environment, {}},
        {"startup", installation->program, environment, {}},
    };
    std::printf(
        "time from process start to the window's first frame on screen (X MapNotify, "
        "then the first DAMAGE report)\n");
    bool ok = run_series(watcher, subjects, *installation, pairs, "all CPUs");
    if (ok && pin_to_two_cpus()) {
        ok = run_series(watcher, subjects, *installation, pairs, "pinned to CPUs 0,1");
    }
    bus.kill();
    bus.waitForFinished(3000);
    return ok ? 0 : 1;
}
