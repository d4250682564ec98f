/*
 * Checks the PNG encoder by decoding its output with Qt and comparing pixels, over a range of
 * shapes, filters, levels and thread counts. Further tests take its parts separately:
 * run_parallel() must hand a worker's exception to the caller, and RowGate must say when rows may
 * be read. A row is final once it is both published and outside the held range, and PngDeflation
 * waits on that before deflating a strip. A failed gate has to end those waits, and the failure
 * then shows as false from write().
 */
#include "modules/wallpaper/services/png_encoder.h"
#include "modules/wallpaper/services/parallel.h"
#include "modules/wallpaper/services/row_gate.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>

#include <atomic>
#include <new>
#include <thread>
#include <vector>

using wallpaper::PngFilter;
using wallpaper::PngOptions;
using wallpaper::RowGate;

namespace {

// The fixed seed makes the image repeatable, so a failing case can be run again with the same
// bytes.
QImage noisy(int width, int height, QImage::Format format, quint32 seed) {
    QImage image(width, height, format);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        // Stripes of 64 bytes alternate: bytes 0 to 63 are a slow ramp in which each value repeats
        // three times, bytes 64 to 127 are random, and so on. The loop fills the whole line,
        // including the unused fourth byte of each RGB32 pixel.
        for (int i = 0; i < image.bytesPerLine(); ++i) {
            // Half noise, half runs, so both literal and match paths of deflate are exercised.
            line[i] = (i / 64) % 2 ? static_cast<uchar>(random.bounded(256)) : uchar(y + i / 3);
        }
    }
    return image;
}

struct Case {
    int width, height;
    QImage::Format format;
    PngFilter filter;
    int level, threads;
    // Cases that leave this out keep true. Only the level 6 and level 9 cases set it to false.
    bool runs_only = true;
};

class PngRoundTrip : public ::testing::TestWithParam<Case> {};

TEST_P(PngRoundTrip, DecodesToTheSamePixelsInTheSameColourMode) {
    const Case c = GetParam();
    const QImage source = noisy(c.width, c.height, c.format, 7u + c.width);
    PngOptions options;
    options.filter = c.filter;
    options.level = c.level;
    options.threads = c.threads;
    options.runs_only = c.runs_only;
    const QByteArray png = wallpaper::encode_png(source, options);
    ASSERT_FALSE(png.isEmpty());

    // Qt's reader is libpng: it checks every chunk CRC and the zlib stream's checksum.
    const QImage decoded = QImage::fromData(png, "png");
    ASSERT_FALSE(decoded.isNull());
    ASSERT_EQ(decoded.size(), source.size());
    if (c.format == QImage::Format_Grayscale8) {
        EXPECT_EQ(decoded.format(), QImage::Format_Grayscale8);
        EXPECT_EQ(decoded, source);
    } else if (c.format == QImage::Format_ARGB32) {
        EXPECT_TRUE(decoded.hasAlphaChannel());
        // The noise also fills the alpha byte. Format_ARGB32 is not premultiplied, so colours
        // under low alpha must survive exactly too.
        EXPECT_EQ(decoded.convertToFormat(QImage::Format_ARGB32), source);
    } else {
        EXPECT_FALSE(decoded.hasAlphaChannel());
        // QImage's comparison ignores the fourth byte of RGB32, so the noise there does not count
        // as a difference.
        EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB32), source);
    }
}

// The shapes run from a single pixel, where there is almost nothing to divide, to a full screen.
// Thread counts of 0 and 7 and both ends of the level range, 0 and 9, are included.
INSTANTIATE_TEST_SUITE_P(
    Shapes, PngRoundTrip,
    ::testing::Values(Case{1, 1, QImage::Format_RGB32, PngFilter::Up, 1, 0},
                      Case{1920, 1080, QImage::Format_RGB32, PngFilter::Up, 1, 0},
                      Case{641, 997, QImage::Format_RGB32, PngFilter::Paeth, 6, 7, false},
                      Case{333, 517, QImage::Format_RGB32, PngFilter::Adaptive, 9, 3, false},
                      Case{800, 600, QImage::Format_RGB32, PngFilter::Sub, 0, 4},
                      Case{257, 300, QImage::Format_RGB32, PngFilter::Average, 3, 1},
                      Case{500, 700, QImage::Format_Grayscale8, PngFilter::None, 1, 5},
                      Case{513, 611, QImage::Format_ARGB32, PngFilter::Up, 1, 6}),
    [](const ::testing::TestParamInfo<Case>& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, and each must be
        // unique. Joining all the parameters gives both, and a failure then names its own
        // settings.
        return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) +
               "_format" + std::to_string(info.param.format) + "_filter" +
               std::to_string(static_cast<int>(info.param.filter)) + "_level" +
               std::to_string(info.param.level) + "_threads" + std::to_string(info.param.threads) +
               (info.param.runs_only ? "_runs" : "");
    });

TEST(PngEncoder, TextChunksComeBeforeThePixels) {
    PngOptions options;
    options.text = {{"Tarvo-Ombral-Monitors", "1280x1024,1920x1080"}, {"Comment", "uma nota"}};
    const QImage source = noisy(64, 48, QImage::Format_RGB32, 3);
    const QByteArray png = wallpaper::encode_png(source, options);
    const QImage decoded = QImage::fromData(png, "png");
    EXPECT_EQ(decoded.text("Tarvo-Ombral-Monitors"), "1280x1024,1920x1080");
    EXPECT_EQ(decoded.text("Comment"), "uma nota");
    EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB32), source);
    EXPECT_LT(png.indexOf("tEXt"), png.indexOf("IDAT"));
}

TEST(PngEncoder, AFailureOnAWorkerThreadReachesTheCaller) {
    std::atomic<int> ran{0};
    auto work = [&](std::size_t index) {
        // Counted before the throw, so the failing index is included in the total of 5 checked
        // below.
        ++ran;
        if (index == 2) {
            throw std::bad_alloc();
        }
    };
    EXPECT_THROW(wallpaper::run_parallel(5, work), std::bad_alloc);
    // One failing index must not cancel the others: all five have run by the time the exception
    // reaches the caller.
    EXPECT_EQ(ran, 5);
    EXPECT_NO_THROW(wallpaper::run_parallel(3, [](std::size_t) {}));
}

TEST(PngEncoder, RowsAreFinalOnceWrittenAndNoLongerHeld) {
    RowGate gate = RowGate::holding_every_row();
    // Rows 0 to 49 are now written, yet still held, because this gate starts by holding
    // everything.
    gate.publish(50);
    EXPECT_TRUE(gate.is_held(0, 1));
    // Ranges are half open. Holding [20, 40) after holding everything frees the rows on both
    // sides, so 0 to 19 are final at once, while [39, 60) still touches held row 39.
    gate.hold(20, 40);
    EXPECT_FALSE(gate.is_held(0, 20));
    EXPECT_TRUE(gate.is_held(39, 60));
    EXPECT_FALSE(gate.is_held(40, 50));
    gate.hold(0, 100);  // a hold only narrows: rows final once stay final
    EXPECT_FALSE(gate.is_held(0, 20));
    EXPECT_TRUE(gate.wait_final(0, 20));

    // The wait below covers rows 30 to 39, which are held, and rows 50 to 99, which are not yet
    // written. Neither publish() nor release() alone would satisfy it.
    std::thread later([&] {
        gate.publish(100);
        gate.release();
    });
    EXPECT_TRUE(gate.wait_final(30, 100));  // both written and released
    later.join();
    EXPECT_FALSE(gate.is_held(0, 100));
}

TEST(PngEncoder, AFailedGateWakesTheStripsWaitingForRows) {
    const QImage image = noisy(300, 900, QImage::Format_RGB32, 5);
    RowGate gate;
    gate.publish(100);
    wallpaper::PngDeflation deflation(image, gate, PngOptions{});
    // More strips than threads, with only 100 of 900 rows published, means the workers cannot
    // finish the picture and must depend on the gate.
    ASSERT_GT(deflation.strips(), 3);
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&] { deflation.deflate_strips(); });
    }
    // A worker may already be waiting or may not have reached its wait yet. Both must see the
    // failure, or the joins below would never return.
    gate.fail();
    for (std::thread& thread : threads) {
        thread.join();
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_FALSE(deflation.write(buffer, {}));
    // Row 0 was published before the failure, yet the answer is false: failure outweighs rows
    // already written.
    EXPECT_FALSE(gate.wait_written(1));
}

TEST(PngEncoder, NullImageGivesNothing) {
    EXPECT_TRUE(wallpaper::encode_png(QImage()).isEmpty());
}

}  // namespace
