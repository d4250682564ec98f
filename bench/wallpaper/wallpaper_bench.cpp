// Helpers of bench/wallpaper (not a test: it prints figures). Run through bench/wallpaper/run.
//
//   wallpaper_bench floor BACKGROUND OUTPUT   the floor of a repair, as a whole process: decode the
//                                             background and write it as PNG at the wallpaper's
//                                             level with the same threads, deflating while it
//                                             decodes as the repair does, nothing drawn
//   wallpaper_bench levels BACKGROUND RUNS    our PNG writer's levels and filters against Qt's
//                                             writer, in-process after the same warm-up

#include "modules/wallpaper/config.h"
#include "modules/wallpaper/services/picture_reader.h"
#include "modules/wallpaper/services/picture_to_png.h"
#include "modules/wallpaper/services/png_encoder.h"
#include "platform/processors.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <tuple>
#include <vector>

namespace {

int floor(const QString& background, const QString& output) {
    wallpaper::PngOptions options;
    options.level = wallpaper::PNG_COMPRESSION_LEVEL;
    wallpaper::PictureToPng streamed(background, options);
    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly)) {
        return 1;
    }
    const bool written = streamed.deflates_while_decoding()
                             ? streamed.finish().write(file, {})
                             : wallpaper::write_png(streamed.whole_picture(), file, options);
    return written && file.commit() ? 0 : 1;
}

// Median wall time of `runs` calls after one unmeasured call, in milliseconds.
double median_ms(int runs, const std::function<void()>& work) {
    work();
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

int levels(const QString& background, int runs) {
    const QImage image = wallpaper::read_picture(background);
    const int usable = platform::processors::usable();
    for (int threads : {1, 2, usable}) {
        for (int level : {1, 3, 6}) {
            for (auto [filter, runs_only, name] :
                 {std::tuple{wallpaper::PngFilter::Up, true, "up, runs"},
                  std::tuple{wallpaper::PngFilter::Up, false, "up"},
                  std::tuple{wallpaper::PngFilter::Adaptive, false, "adaptive"}}) {
                wallpaper::PngOptions options;
                options.level = level;
                options.filter = filter;
                options.threads = threads;
                options.runs_only = runs_only;
                QByteArray png;
                const double ms =
                    median_ms(runs, [&] { png = wallpaper::encode_png(image, options); });
                std::printf("  own writer %2d threads  level %d  filter %-9s %7.1f ms %7.0f KiB\n",
                            threads, level, name, ms, png.size() / 1024.0);
            }
        }
    }
    QByteArray png;
    const double ms = median_ms(runs, [&] {
        png.clear();
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter(&buffer, "png").write(image);
    });
    std::printf("  Qt writer   1 thread   its default               %7.1f ms %7.0f KiB\n", ms,
                png.size() / 1024.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    try {
        if (mode == QLatin1String("floor") && argc == 4) {
            return floor(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        }
        if (mode == QLatin1String("levels") && argc == 4) {
            return levels(QString::fromLocal8Bit(argv[2]), std::max(1, std::atoi(argv[3])));
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "wallpaper_bench: %s\n", error.what());
        return 1;
    }
    std::fprintf(stderr,
                 "usage: wallpaper_bench floor BACKGROUND OUTPUT | levels BACKGROUND RUNS\n");
    return 2;
}
