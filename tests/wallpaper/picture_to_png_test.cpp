/*
 * Checks that deflating a picture while it is still being decoded gives the same pixels as
 * decoding it whole and drawing on it afterwards. The decoder publishes rows through rows(), and
 * strips of those rows are deflated as they become final. A held range stays open for drawing
 * until finish() hands over the deflated result, which decoded_png() writes and reads back. The
 * other tests cover a picture cut off halfway, whose error comes out of finish(), and a greyscale
 * picture, which takes the whole_picture() path instead.
 */
#include "modules/wallpaper/services/picture_to_png.h"
#include "modules/wallpaper/services/picture_reader.h"
#include "support/test_env.h"
#include "wallpaper_fixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <filesystem>
#include <stdexcept>
#include <string>

using wallpaper::PictureToPng;
using wallpaper::PngOptions;
using namespace wallpaper_test;
namespace fs = std::filesystem;

namespace {

constexpr int BAND_FIRST = 40, BAND_END = 110;

// Draws into rows [BAND_FIRST, BAND_END) only, with antialiased edges, as the text is drawn.
void draw_band(QImage& image) {
    QPainter painter(&image);
    // The ellipse spans y 31.75 to 122.25 before its pen width, so it crosses both ends of the
    // band. The clip keeps rows 0 to 39 and 110 onwards untouched, which matters because those may
    // already be deflated when the band is drawn.
    painter.setClipRect(0, BAND_FIRST, image.width(), BAND_END - BAND_FIRST);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 3));
    painter.setBrush(QColor(250, 220, 40));
    painter.drawEllipse(QRectF(30.5, BAND_FIRST - 8.25, image.width() / 2.0, 90.5));
}

QImage decoded_png(const wallpaper::PngDeflation& png) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // EXPECT is used because ASSERT macros only compile in functions returning void. If nothing
    // usable was written, the returned image is null and the caller's own assertion stops the
    // test.
    EXPECT_TRUE(png.write(buffer, {}));
    return QImage::fromData(bytes, "png");
}

TEST(PictureToPng, ThePngHoldsThePictureAsDecodedAndDrawnInOnePiece) {
    const fs::path jpeg = test_env::make_dir("picture-to-png") / "noisy.jpeg";
    write_noisy_jpeg(jpeg, 700, 900);
    QImage expected = wallpaper::read_picture(qpath(jpeg));
    ASSERT_EQ(expected.format(), QImage::Format_RGB888);
    draw_band(expected);

    // The pixels must not depend on how the strips are shared out, so one thread and several
    // threads are held to the same expected image.
    for (int threads : {1, 2, 5}) {
        PngOptions options;
        options.threads = threads;
        PictureToPng streamed(qpath(jpeg), options);
        ASSERT_TRUE(streamed.deflates_while_decoding());
        // The rows around the band are deflated while the band waits for its drawing (here until
        // the whole picture is there).
        streamed.rows().hold(BAND_FIRST, BAND_END);
        // Drawing has to wait for this, since the decoder would otherwise still be writing into
        // the rows being painted.
        ASSERT_TRUE(streamed.rows().wait_written(900));
        draw_band(streamed.picture());
        // finish() must come after the drawing: there is no explicit release of the band here, so
        // this call is what lets the held rows be deflated.
        const QImage png = decoded_png(streamed.finish());
        ASSERT_FALSE(png.isNull()) << threads;
        EXPECT_TRUE(difference(png, expected).empty()) << threads << " threads";
    }
}

TEST(PictureToPng, APictureDamagedHalfwayStopsTheEncoderAndGivesTheReadersError) {
    const fs::path dir = test_env::make_dir("picture-to-png-cut");
    const fs::path jpeg = dir / "cut.jpeg";
    write_noisy_jpeg(jpeg, 640, 1200);
    const std::string bytes = test_env::read_file(jpeg);
    // The first half keeps the JPEG header, so the picture is still accepted for deflating while
    // decoding and the damage shows only later.
    write_bytes(jpeg, bytes.substr(0, bytes.size() / 2));

    PngOptions options;
    options.threads = 4;
    PictureToPng streamed(qpath(jpeg), options);
    ASSERT_TRUE(streamed.deflates_while_decoding());
    streamed.rows().hold(1100, 1200);  // strips wait for held rows and for rows never written
    // The wait has to return false once decoding fails, rather than block for rows that will never
    // arrive.
    EXPECT_FALSE(streamed.rows().wait_written(1200));
    try {
        streamed.finish();
        ADD_FAILURE() << "a damaged picture was deflated";
    } catch (const std::runtime_error& error) {
        // rfind with position 0 can only match at the start, so this is a prefix test. The text
        // after the bracket is left free.
        EXPECT_EQ(std::string(error.what()).rfind("imagem danificada ou incompleta (", 0), 0u)
            << error.what();
    }
}

TEST(PictureToPng, OtherPicturesAreTakenWhole) {
    const fs::path dir = test_env::make_dir("picture-to-png-whole");
    write_plain_picture(dir / "grey.jpeg", 64, 48, QColor(90, 90, 90), QImage::Format_Grayscale8);
    PictureToPng grey(qpath(dir / "grey.jpeg"), PngOptions{});
    EXPECT_FALSE(grey.deflates_while_decoding());
    const QImage whole = grey.whole_picture();
    EXPECT_EQ(whole.format(), QImage::Format_Grayscale8);
    // Qt's own reading of the same file is the reference, so the whole path must neither convert
    // nor alter the grey values.
    EXPECT_TRUE(difference(whole, QImage(qpath(dir / "grey.jpeg"))).empty());
}

}  // namespace
