// Speed of the wallpaper repair against ImageMagick drawing the same outlined lines, the floor
// (decoding the background plus encoding the same pixels as PNG), the PNG level trade-off and the
// cost of the check. Not a test: it prints figures. Run through bench/wallpaper/run.
//
//   wallpaper_bench repair RUNS     full repair of the configured background, ImageMagick, floor
//   wallpaper_bench levels RUNS     PNG levels of our writer and Qt's writer on that background
//   wallpaper_bench check COUNT     check() with the wallpaper in place (repairs first if needed)

#include "config.h"
#include "modules/wallpaper/config.h"
#include "modules/wallpaper/main.h"
#include "modules/wallpaper/services/png_encoder.h"
#include "modules/wallpaper/services/system_info.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace {

const char* FONT_FILE = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// Median wall time of `runs` calls, in milliseconds.
double median_ms(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Runs `work` with standard output sent to /dev/null (the module prints its steps).
void quietly(const std::function<void()>& work) {
    std::fflush(stdout);
    const int saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
    work();
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
}

QStringList magick_arguments(const QString& background, const QString& output,
                             const QStringList& lines) {
    const int size = wallpaper::TEXT_SIZE(), padding = wallpaper::PADDING();
    QStringList args{background, "-font",    FONT_FILE, "-pointsize", QString::number(size),
                     "-gravity", "NorthEast"};
    for (int i = 0; i < lines.size(); ++i) {
        const int x = padding, y = padding + (size + 5) * i;
        args << "-fill"
             << "black";
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                if (dx || dy) {
                    // With NorthEast gravity the x offset counts from the right edge.
                    args << "-annotate" << QString::asprintf("+%d+%d", x - dx, y + dy) << lines[i];
                }
            }
        }
        args << "-fill"
             << "white"
             << "-annotate" << QString::asprintf("+%d+%d", x, y) << lines[i];
    }
    args << output;
    return args;
}

int repair(int runs) {
    const QString background = wallpaper::BACKGROUND_IMAGE();
    const QString output = wallpaper::OUTPUT_PATH();
    const QSize size = QImageReader(background).size();
    const QStringList lines = wallpaper::SystemInfoCollector::format_info_text().split('\n');

    bool ok = true;
    const double ours = median_ms(
        runs, [&] { quietly([&] { ok = wallpaper::WallpaperModule().execute() && ok; }); });

    const QString magick_output = output + QStringLiteral(".magick.png");
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    double magick = -1;
    if (!convert.isEmpty()) {
        const QStringList args = magick_arguments(background, magick_output, lines);
        magick = median_ms(runs, [&] {
            QProcess process;
            process.start(convert, args);
            ok = process.waitForFinished(120000) && process.exitCode() == 0 && ok;
        });
    }

    wallpaper::PngOptions options;
    options.level = wallpaper::PNG_COMPRESSION_LEVEL;
    const double floor = median_ms(runs, [&] {
        const QImage image = QImageReader(background).read();
        ok = !wallpaper::encode_png(image, options).isEmpty() && ok;
    });

    // Where the repair's time goes.
    wallpaper::WallpaperModule module;
    QString text;
    const double facts = median_ms(runs, [&] { text = module.system_info.format_info_text(); });
    const double render = median_ms(runs, [&] {
        quietly([&] { ok = module.image_generator.generate_wallpaper(text, output) && ok; });
    });
    const double install = median_ms(
        runs, [&] { quietly([&] { ok = module.wallpaper_setter.set_wallpaper(output) && ok; }); });

    const QByteArray name = QDir(config::BASE_DIR()).dirName().toUtf8();
    std::printf(
        "%-12s %5dx%-5d repair %7.1f ms (%6.0f KiB)  ImageMagick %7.1f ms (%6.0f KiB)  "
        "%5.1fx faster  floor %6.1f ms  repair/floor %.2f%s\n",
        name.constData(), size.width(), size.height(), ours, QFile(output).size() / 1024.0, magick,
        QFile(magick_output).size() / 1024.0, magick > 0 ? magick / ours : 0.0, floor, ours / floor,
        ok ? "" : "  (FAILED RUN)");
    std::printf("%-24s facts %.1f ms, render and write (with fdatasync) %.1f ms, install %.1f ms\n",
                "", facts, render, install);
    QFile::remove(magick_output);
    return ok ? 0 : 1;
}

int levels(int runs) {
    const QImage image = QImageReader(wallpaper::BACKGROUND_IMAGE()).read();
    std::printf("%s %dx%d\n", QDir(config::BASE_DIR()).dirName().toUtf8().constData(),
                image.width(), image.height());
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    for (int threads : {1, 4, cores}) {
        for (int level : {1, 3, 6, 9}) {
            for (auto [filter, name] : {std::pair{wallpaper::PngFilter::Up, "up"},
                                        std::pair{wallpaper::PngFilter::Adaptive, "adaptive"}}) {
                wallpaper::PngOptions options;
                options.level = level;
                options.filter = filter;
                options.threads = threads;
                QByteArray png;
                const double ms =
                    median_ms(runs, [&] { png = wallpaper::encode_png(image, options); });
                std::printf("  own writer %2d threads  level %d  filter %-8s %7.1f ms %7.0f KiB\n",
                            threads, level, name, ms, png.size() / 1024.0);
            }
        }
    }
    for (int quality : {-1, 90}) {
        QByteArray png;
        const double ms = median_ms(runs, [&] {
            png.clear();
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "png");
            writer.setQuality(quality);
            writer.write(image);
        });
        std::printf("  Qt writer   1 thread   quality %-3d             %7.1f ms %7.0f KiB%s\n",
                    quality, ms, png.size() / 1024.0, quality < 0 ? "  (Qt's default)" : "");
    }
    return 0;
}

int check(int count) {
    bool repaired = true;
    quietly([&] {
        if (wallpaper::WallpaperModule().check().status != QStringLiteral("ok")) {
            repaired = wallpaper::WallpaperModule().execute();
        }
    });
    if (!repaired) {
        std::printf("repair failed\n");
        return 1;
    }
    int ok = 0;
    const double total = median_ms(1, [&] {
        for (int i = 0; i < count; ++i) {
            ok += wallpaper::WallpaperModule().check().status == QStringLiteral("ok");
        }
    });
    std::printf("check() with the wallpaper in place: %.1f us per call over %d calls (%d ok)\n",
                total * 1000.0 / count, count, ok);
    return ok == count ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    config::load();
    QGuiApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("repair");
    const int amount = argc > 2 ? std::atoi(argv[2]) : 5;
    if (mode == QLatin1String("repair")) {
        return repair(std::max(1, amount));
    }
    if (mode == QLatin1String("levels")) {
        return levels(std::max(1, amount));
    }
    if (mode == QLatin1String("check")) {
        return check(std::max(1, amount));
    }
    std::fprintf(stderr, "usage: wallpaper_bench repair|levels|check [count]\n");
    return 2;
}
