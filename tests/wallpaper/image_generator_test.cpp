/*
 * Renders text with ImageGenerator onto known backgrounds and compares the written files with them
 * pixel by pixel, so that a test can say which rows and columns the text touched. The fixture
 * gives each test a fresh folder with a plain background; render() generates, captures what the
 * generator prints and reads the output back. Expected positions are worked out from the same
 * size, padding and pitch that the generator is given. A derived fixture repeats this on a larger
 * picture with monitor sizes, and the font test builds its own font folder under the working
 * folder.
 */
#include "modules/wallpaper/services/image_generator.h"
#include "support/small_volume.h"
#include "support/test_env.h"
#include "wallpaper_fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <filesystem>
#include <thread>
#include <vector>

using wallpaper::ImageGenerator;
using namespace wallpaper_test;
namespace fs = std::filesystem;

namespace {

const QString SIX_LINES = QStringLiteral(
    "Usuário: maria.souza\nComputador: PC-FIN-042\nIP: 10.20.30.40\nMAC: 0A:1B:2C:3D:4E:5F\n"
    "Domínio: ORGANIZACAO\nSistema: Windows 10");
// Each line takes 20 + 5 = 25 rows. Six lines take 150, so a top block covers rows 20 to 169 and a
// bottom block starts at 480 - 20 - 150 = 310.
constexpr int W = 800, H = 480, P = 20, SIZE = 20, PITCH = SIZE + 5, LINES = 6;

class ImageGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test_env::make_dir("generator");
        background_path = dir / "background.png";
        // The returned picture is the reference for later comparisons. A test that puts another
        // picture at background_path has to compare against that one instead.
        background = write_plain_picture(background_path, W, H);
        // Only `dir` has been made so far. A test that renders first therefore also relies on the
        // generator to create "out".
        output = dir / "out" / "generated.png";
    }

    // Builds a new generator on each call from the current background_path, so a test can point
    // that path elsewhere and the next render uses it.
    ImageGenerator generator(const QString& color = QStringLiteral("#FFFFFF")) const {
        return ImageGenerator(qpath(background_path), color, SIZE, P, QStringLiteral("Arial"));
    }

    QImage render(const QString& position, const QString& text = SIX_LINES,
                  const QString& color = QStringLiteral("#FFFFFF")) {
        // The generator reports success and errors on standard output. Capturing has to begin
        // before the call, and the text is kept in `console` for tests that check the message.
        testing::internal::CaptureStdout();
        const bool ok = generator(color).generate_wallpaper(text, qpath(output), position);
        console = testing::internal::GetCapturedStdout();
        // An ASSERT would need a void function. After a failed generation this records the failure
        // and still returns whatever can be read at the output, which is a null image if there is
        // no file.
        EXPECT_TRUE(ok) << console;
        return QImage(qpath(output));
    }

    fs::path dir, background_path, output;
    QImage background;
    std::string console;
};

TEST_F(ImageGeneratorTest, TopRightBlockEndsAtThePaddingLineByLine) {
    const QImage image = render(QStringLiteral("top-right"));
    ASSERT_EQ(image.size(), background.size());
    EXPECT_EQ(console, "Papel de parede gerado com sucesso: " + output.string() + "\n");

    // Nothing outside the block changes.
    const Difference all = difference(image, background);
    // The bounds of an empty difference say nothing about the text, so this has to hold before
    // they are checked.
    ASSERT_FALSE(all.empty());
    EXPECT_GE(all.top, P - 1);
    // With these constants the ink may reach row 20 + 150 = 170 and, in the next check, column 800
    // - 20 + 2 = 782.
    EXPECT_LE(all.bottom, P + LINES * PITCH);
    EXPECT_LE(all.right, W - P + 2);

    for (int i = 0; i < LINES; ++i) {
        const int box_top = P + PITCH * i;
        const Difference line = difference(image, background, box_top - 1, box_top + PITCH - 2);
        ASSERT_FALSE(line.empty()) << "line " << i;
        // Each line is right-aligned on its own: its ink ends at the margin, give or take the
        // outline and anti-aliasing.
        EXPECT_NEAR(line.right, W - P, 3) << "line " << i;
        // The line box starts at its origin; capitals reach close to it.
        EXPECT_NEAR(line.top, box_top + 2, 3) << "line " << i;
    }
    // The lines differ in width, so their left ends differ.
    EXPECT_NE(difference(image, background, P, P + PITCH - 2).left,
              difference(image, background, P + PITCH, P + 2 * PITCH - 2).left);
}

TEST_F(ImageGeneratorTest, LinesHangFromTheirAscenderLineOnePitchApart) {
    // Flat-topped capitals without descenders: every line's ink is a separate band whose top is
    // the cap height below the ascender line (one pixel higher for the outline).
    const QStringList lines = {"HHHH", "EEE", "TTTTT", "III", "LLLLLL", "FF"};
    const QImage image = render(QStringLiteral("top-right"), lines.join('\n'));
    // The metrics come from the font the generator itself picks, so the expected height follows
    // whichever file is found on this machine.
    QFont font = generator()._get_font();
    const QFontMetricsF metrics(font);
    const double cap_top = P + metrics.ascent() - metrics.capHeight() - 1;

    int first_top = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const Difference band =
            difference(image, background, P + PITCH * i, P + PITCH * (i + 1) - 1);
        ASSERT_FALSE(band.empty()) << i;
        if (i == 0) {
            first_top = band.top;
            EXPECT_NEAR(band.top, cap_top, 1.0);
        }
        // Only the first top is compared with the font metrics, within a pixel. The others must
        // follow exactly, at first_top + 25, + 50 and so on, because the pitch is a whole number
        // of pixels and rounding may not creep in from line to line.
        EXPECT_EQ(band.top, first_top + PITCH * i) << i;
        // The measured width leaves out the first glyph's left bearing, and the outline adds one.
        EXPECT_NEAR(band.right, W - P, 3) << i;
    }
}

TEST_F(ImageGeneratorTest, TextIsOutlinedInBlackAroundTheTextColour) {
    const QImage image =
        render(QStringLiteral("top-left"), QStringLiteral("HIH"), QStringLiteral("#FF0000"))
            .convertToFormat(QImage::Format_RGB32);
    // Counts pixels that are exactly black and exactly red. Anti-aliased edge pixels are neither,
    // so the counts cover solid ink only.
    long black = 0, red = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            black += p == qRgb(0, 0, 0);
            red += p == qRgb(255, 0, 0);
            // The stems of "H" and "I" are solid red with a black pixel on either side.
            if (p == qRgb(255, 0, 0) && x > 0 && image.pixel(x - 1, y) != qRgb(255, 0, 0)) {
                // Anti-aliasing may mix the red with the black outline, which gives a dark red
                // without green. A green share would have to come from the background showing
                // between the fill and its outline.
                EXPECT_EQ(qGreen(image.pixel(x - 1, y)), 0) << x << "," << y;
                EXPECT_LT(qRed(image.pixel(x - 1, y)), 255) << x << "," << y;
            }
        }
    }
    EXPECT_GT(black, 20);
    EXPECT_GT(red, 20);
    const Difference block = difference(image, background);
    EXPECT_NEAR(block.left, P, 3);
    EXPECT_NEAR(block.top, P + 2, 3);
}

// A character without a glyph in the font file goes to Qt, which finds it in another font (here
// the colour emoji one) instead of leaving an empty box.
TEST_F(ImageGeneratorTest, CharactersTheFontLacksComeFromAnotherFont) {
    // On grey only the emoji brings colour.
    background = write_plain_picture(background_path, W, H, QColor(128, 128, 128));
    // White text with a black outline on grey mixes only to greys, where the three channels are
    // equal.
    const QImage image = render(QStringLiteral("top-left"), QStringLiteral("PC \U0001F5A5 sala 2"))
                             .convertToFormat(QImage::Format_RGB32);
    long coloured = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // The largest channel minus the smallest: 0 for a grey, 90 for (200, 120, 110). The
            // threshold of 40 ignores slight tints at the edges.
            const int chroma =
                std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)});
            coloured += chroma > 40;
        }
    }
    EXPECT_GT(coloured, 10);
}

TEST_F(ImageGeneratorTest, BottomPositionsReserveFullLinePitchesAboveTheMargin) {
    // The bottom block is the top block moved down to H - P - n*L.
    const int shift = (H - P - LINES * PITCH) - P;
    // Here the shift is (480 - 20 - 150) - 20 = 290 rows. The left and right pairs are checked
    // separately because the horizontal alignment must not change with the vertical position.
    for (const auto& [top_position, bottom_position] :
         {std::pair{"top-left", "bottom-left"}, std::pair{"top-right", "bottom-right"}}) {
        const QImage top = render(QString::fromLatin1(top_position));
        const QImage bottom = render(QString::fromLatin1(bottom_position));
        // Copying from row -290 moves the picture down by 290 rows. Qt fills the rows above it
        // with blank pixels, which is why the comparison starts at `shift`.
        const QImage expected = top.copy(0, -shift, W, H);
        const Difference moved = difference(bottom.copy(0, 0, W, H), expected, shift, H - 1);
        EXPECT_TRUE(moved.empty()) << bottom_position;
        // The rows left out above are checked here against the plain background instead.
        EXPECT_TRUE(difference(bottom, background, 0, shift - 1).empty()) << bottom_position;
        EXPECT_GE(difference(bottom, background).top, H - P - LINES * PITCH - 1);
    }
}

TEST_F(ImageGeneratorTest, UnknownPositionWritesTheUntouchedPicture) {
    // Position names are matched exactly: another letter case or a space instead of the hyphen is
    // enough to make one unknown. This is no error, since render() still expects success; the
    // picture is written without text.
    for (const char* position : {"Top-Right", "center", "", "top right"}) {
        // Without this, a file left from the previous round could pass the check even if nothing
        // was written.
        fs::remove(output);
        const QImage image = render(QString::fromLatin1(position));
        EXPECT_TRUE(difference(image, background).empty()) << position;
    }
}

TEST_F(ImageGeneratorTest, BlankLinesAroundTheTextDoNotShiftTheBlock) {
    const QImage plain = render(QStringLiteral("top-right"), QStringLiteral("Linha A\nLinha B"));
    // If the two leading line breaks counted, "Linha A" would start 2 * 25 = 50 rows lower and the
    // pictures would differ.
    const QImage padded =
        render(QStringLiteral("top-right"), QStringLiteral("\n\n   Linha A\nLinha B\n\n"));
    EXPECT_TRUE(difference(plain, padded).empty());
    // An empty line inside the text keeps its place.
    const QImage gap = render(QStringLiteral("top-left"), QStringLiteral("A\n\nB"));
    // "A" has its line box at row 20, the empty line at 45 and "B" at 70. Rows 45 to 68 must
    // therefore stay untouched, while rows 70 to 93 must hold ink.
    EXPECT_TRUE(difference(gap, background, P + PITCH, P + 2 * PITCH - 2).empty());
    EXPECT_FALSE(difference(gap, background, P + 2 * PITCH, P + 3 * PITCH - 2).empty());
}

TEST_F(ImageGeneratorTest, ColourTexts) {
    const QImage reference = render(QStringLiteral("top-left"), QStringLiteral("Cor"));
    // The '#' may be absent or repeated, letter case does not matter, and digits after the sixth
    // are ignored. Read as Qt's #AARRGGBB, "#FFFFFF00" would be yellow rather than white.
    for (const char* same : {"FFFFFF", "#ffffff", "##FFFFFF", "#FFFFFF00"}) {
        const QImage image =
            render(QStringLiteral("top-left"), QStringLiteral("Cor"), QString::fromLatin1(same));
        EXPECT_TRUE(difference(image, reference).empty()) << same;
    }
    // Fewer than six digits is an error, so the short form "#FFF" is not expanded; so is a letter
    // that is no hex digit.
    for (const char* bad : {"#FFF", "", "#GG0000", "#12345"}) {
        fs::remove(output);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(generator(QString::fromLatin1(bad))
                         .generate_wallpaper(QStringLiteral("x"), qpath(output)));
        const std::string text = testing::internal::GetCapturedStdout();
        // rfind with position 0 can only match at the very start, so a result of 0 means that the
        // text begins with this prefix. The detail after it is left open.
        EXPECT_EQ(text.rfind("Erro ao gerar papel de parede: ", 0), 0u) << bad << ": " << text;
        // The output was removed at the top of the loop, so this shows that a refused colour
        // leaves no file behind.
        EXPECT_FALSE(fs::exists(output)) << bad;
    }
}

TEST_F(ImageGeneratorTest, FailuresLeaveThePreviousFileAlone) {
    // A small green picture stands for an earlier result. Three different failures follow, and its
    // bytes are compared only after the last one.
    write_plain_picture(output, 10, 10, Qt::green);
    const std::string previous = test_env::read_file(output);

    testing::internal::CaptureStdout();
    // A missing background has a message of its own, with the path in it, unlike the general error
    // prefix expected for the other failures.
    ImageGenerator missing(qpath(dir / "nowhere.jpeg"));
    EXPECT_FALSE(missing.generate_wallpaper(SIX_LINES, qpath(output)));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Erro: Imagem base não encontrada em " + (dir / "nowhere.jpeg").string() + "\n");

    QFile broken(qpath(dir / "broken.jpeg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The first bytes are those of a JPEG but no picture follows, so the file can be found and
    // opened and the failure comes later than for a missing one.
    broken.write("\xff\xd8\xff\xe0 not really a picture");
    broken.close();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ImageGenerator(broken.fileName()).generate_wallpaper(SIX_LINES, qpath(output)));
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("Erro ao gerar papel de parede: ", 0),
              0u);

    // An output whose folder cannot be made.
    testing::internal::CaptureStdout();
    // `output` is a regular file, so no folder can be made below it. Unlike a folder without write
    // permission, this also fails for root.
    EXPECT_FALSE(generator().generate_wallpaper(SIX_LINES, qpath(output / "sub" / "x.png")));
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("Erro ao gerar papel de parede: ", 0),
              0u);

    EXPECT_EQ(test_env::read_file(output), previous);
    // No temporary file is left beside it.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(output.parent_path())) {
        ++files;
    }
    // The one entry is the earlier picture itself.
    EXPECT_EQ(files, 1);
}

TEST_F(ImageGeneratorTest, DamagedOversizedOrIrregularBackgroundsAreRefused) {
    write_plain_picture(output, 10, 10, Qt::green);
    const std::string previous = test_env::read_file(output);
    for (std::size_t i = 0; i < BAD_BACKGROUND_COUNT; ++i) {
        const BadBackground& bad = BAD_BACKGROUNDS[i];
        // Each case gets a folder of its own, so no file of one case can influence the next, while
        // the file name stays the same for all of them.
        const fs::path file = dir / ("bad-" + std::to_string(i)) / "wallpaper.jpeg";
        bad.make(file);
        testing::internal::CaptureStdout();
        const bool ok = ImageGenerator(qpath(file)).generate_wallpaper(SIX_LINES, qpath(output));
        const std::string text = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(ok) << bad.name;
        EXPECT_EQ(text.rfind("Erro ao gerar papel de parede: ", 0), 0u) << bad.name << ": " << text;
        // Beyond the general prefix, the message must contain the reason listed for this case, so
        // that one kind of damage is not reported as another.
        EXPECT_NE(text.find(bad.reason), std::string::npos) << bad.name << ": " << text;
        // Compared inside the loop so that a failure names the background that caused it.
        EXPECT_EQ(test_env::read_file(output), previous) << bad.name;
    }
}

TEST_F(ImageGeneratorTest, AGoodJpegDecodesAsTheImageLibraryDoes) {
    const fs::path shipped = fs::path(TARVO_SOURCE_DIR) / "assets" / "images" / "wallpaper.jpeg";
    background_path = shipped;
    // "none" is not a known position, so no text is drawn and the comparison concerns the decoding
    // alone. The output is a PNG, which loses nothing on the way back.
    const QImage image = render(QStringLiteral("none"));
    EXPECT_TRUE(difference(image, QImage(qpath(shipped))).empty());
    // A grey JPEG stays grey.
    background_path = dir / "grey.jpeg";
    // One channel per pixel in the source; the format check below fails if the generator widens it
    // to RGB.
    write_plain_picture(background_path, 64, 48, QColor(90, 90, 90), QImage::Format_Grayscale8);
    const QImage grey = render(QStringLiteral("none"));
    EXPECT_EQ(grey.format(), QImage::Format_Grayscale8);
    EXPECT_TRUE(difference(grey, QImage(qpath(background_path))).empty());
}

// The disk fills up part-way through the picture: the message names the full disk, and the
// previous picture stays whole.
TEST_F(ImageGeneratorTest, AFullDiskIsNamedAndKeepsThePreviousPicture) {
    // 1 << 20 bytes is 1 MiB. The output lies on this volume while the backgrounds are read from
    // elsewhere, so only the writing runs out of room.
    const test_env::SmallVolume volume("full-volume", 1 << 20);
    if (!volume.ok()) {
        GTEST_SKIP() << "mounting a small volume needs root";
    }
    const fs::path shipped = fs::path(TARVO_SOURCE_DIR) / "assets" / "images" / "wallpaper.jpeg";
    const fs::path target = volume.folder() / "wallpaper_generated.png";
    write_plain_picture(target, 10, 10, Qt::green);
    const std::string previous = test_env::read_file(target);
    // A picture drawn whole (a PNG background of noise, which deflates to far more than the free
    // room) and one deflated while its JPEG decodes.
    QImage noise(W, H, QImage::Format_RGB32);
    for (int y = 0; y < H; ++y) {
        // Computed rather than random, so every run gets the same picture. Its 800 * 480 pixels
        // are over 1.1 million bytes of colour, against the 24576 bytes left free below.
        for (int x = 0; x < W; ++x) {
            noise.setPixel(x, y, qRgb((x * 97 + y * 31) % 256, (x * y) % 251, (x ^ y) % 256));
        }
    }
    ASSERT_TRUE(noise.save(qpath(background_path)));
    for (const fs::path& picture : {background_path, shipped}) {
        SCOPED_TRACE(picture.string());
        ASSERT_TRUE(volume.leave_free(24 * 1024));
        testing::internal::CaptureStdout();
        const bool ok = ImageGenerator(qpath(picture), QStringLiteral("#FFFFFF"), SIZE, P,
                                       QStringLiteral("Arial"))
                            .generate_wallpaper(SIX_LINES, qpath(target));
        const std::string text = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(ok);
        EXPECT_EQ(text, "Erro ao gerar papel de parede: não foi possível gravar " +
                            target.string() + ": não há espaço no disco\n");
        EXPECT_EQ(test_env::read_file(target), previous);
        // Gives the room back, so that leave_free measures and fills the volume anew for the next
        // picture.
        fs::remove(volume.folder() / "filler");
    }
}

TEST_F(ImageGeneratorTest, APngIsDrawnAsTheWholePictureIsWhileTheJpegDecodes) {
    // A PNG is deflated while the background decodes, with the text drawn into its rows on the
    // way; a BMP is written from the picture decoded and drawn in one piece.
    background_path = dir / "noisy.jpeg";
    write_noisy_jpeg(background_path, 900, 700);
    // The same JPEG as Qt decodes it, without text, for checking that text was drawn at all.
    const QImage plain(qpath(background_path));
    for (const char* position : {"top-right", "bottom-left"}) {
        QImage written[2];
        for (const char* name : {"streamed.png", "whole.bmp"}) {
            testing::internal::CaptureStdout();
            EXPECT_TRUE(generator().generate_wallpaper(SIX_LINES, qpath(dir / name),
                                                       QString::fromLatin1(position)));
            testing::internal::GetCapturedStdout();
            // The comparison gives the index: 0 for "streamed.png", 1 for "whole.bmp". Both
            // formats are lossless, so a difference between the two comes from how they were
            // produced.
            written[name[0] == 'w'] = QImage(qpath(dir / name));
        }
        ASSERT_EQ(written[0].size(), plain.size()) << position;
        EXPECT_TRUE(difference(written[0], written[1]).empty()) << position;
        // Two pictures without any text would also be equal to each other; this rules that out.
        EXPECT_GT(difference(written[0], plain).count, 1000) << position;
    }
}

// A decoding started early serves the next generation only for the background and the file it
// was started for.
TEST_F(ImageGeneratorTest, AReadingStartedEarlyServesOnlyWhatItWasStartedFor) {
    const fs::path noisy = dir / "noisy.jpeg", other = dir / "other.jpeg";
    write_noisy_jpeg(noisy, 900, 700);
    write_noisy_jpeg(other, 640, 480);
    // Takes the generator by reference because an early reading belongs to the object it was
    // started on.
    const auto generate = [&](ImageGenerator& generator, const fs::path& out) {
        testing::internal::CaptureStdout();
        EXPECT_TRUE(generator.generate_wallpaper(SIX_LINES, qpath(out)));
        testing::internal::GetCapturedStdout();
        return QImage(qpath(out));
    };
    // The expected picture comes from a generator that never had start_reading called, with
    // otherwise the same settings.
    ImageGenerator plain(qpath(noisy), QStringLiteral("#FFFFFF"), SIZE, P);
    const QImage expected = generate(plain, dir / "plain.png");

    ImageGenerator early(qpath(noisy), QStringLiteral("#FFFFFF"), SIZE, P);
    early.start_reading(qpath(dir / "early.png"));
    EXPECT_TRUE(difference(generate(early, dir / "early.png"), expected).empty());

    // Another output file, or another background set meanwhile: decoded afresh.
    early.start_reading(qpath(dir / "early.png"));
    // The output differs from the one announced. The call must still succeed and give the full 900
    // x 700 picture.
    EXPECT_EQ(generate(early, dir / "elsewhere.png").size(), expected.size());
    early.start_reading(qpath(dir / "early.png"));
    // The background changes after the reading has started. A result of 640 x 480 proves that the
    // new file was decoded; the early reading would have given 900 x 700.
    early.base_image_path = qpath(other);
    EXPECT_EQ(generate(early, dir / "early.png").size(), QSize(640, 480));
}

TEST_F(ImageGeneratorTest, FormatFollowsTheExtensionAndFoldersAreCreated) {
    // None of these three folders exists yet; the first generation has to create them all.
    const fs::path deep = dir / "a" / "b" / "c";
    for (const auto& [name, format] :
         {std::pair{"wall.jpg", "jpeg"}, std::pair{"wall.JPEG", "jpeg"},
          std::pair{"wall.png", "png"}, std::pair{"wall.bmp", "bmp"}}) {
        testing::internal::CaptureStdout();
        ASSERT_TRUE(generator().generate_wallpaper(SIX_LINES, qpath(deep / name)));
        testing::internal::GetCapturedStdout();
        // "wall.JPEG" shows that the extension counts in any letter case. The reader looks at the
        // written file, so the format is checked as well as the name.
        QImageReader reader(qpath(deep / name));
        EXPECT_EQ(reader.format(), QByteArray(format)) << name;
        EXPECT_EQ(reader.size(), background.size()) << name;
    }
    testing::internal::CaptureStdout();
    // An unknown extension fails with an error instead of falling back to some default format.
    EXPECT_FALSE(generator().generate_wallpaper(SIX_LINES, qpath(deep / "wall.xyz")));
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("Erro ao gerar papel de parede: ", 0),
              0u);
}

TEST_F(ImageGeneratorTest, ALinkAtTheOutputIsReplacedNeverWrittenThrough) {
    // The link's target lies in another test folder and holds a real picture, so writing through
    // the link would visibly change it.
    const fs::path outside = test_env::make_dir("fora") / "outro.png";
    write_plain_picture(outside, 10, 10, Qt::green);
    const std::string kept = test_env::read_file(outside);
    fs::create_directories(output.parent_path());
    fs::create_symlink(outside, output);
    render(QStringLiteral("top-right"));
    EXPECT_FALSE(fs::is_symlink(output));
    EXPECT_EQ(QImage(qpath(output)).size(), background.size());
    // EXPECT_TRUE on the comparison keeps a failure from printing the raw bytes of both pictures.
    EXPECT_TRUE(test_env::read_file(outside) == kept);
}

TEST_F(ImageGeneratorTest, KeepsTheColourModeOfTheBackground) {
    for (const auto& [format, expected] :
         {std::pair{QImage::Format_Grayscale8, QImage::Format_Grayscale8},
          std::pair{QImage::Format_ARGB32, QImage::Format_ARGB32},
          std::pair{QImage::Format_RGB32, QImage::Format_RGB32}}) {
        // Written and read back, as the generator will see it.
        write_plain_picture(background_path, 300, 200, QColor(121, 130, 143, 77), format);
        // The alpha of 77 makes rounding visible: 121 premultiplied is 121 * 77 / 255, about 37,
        // and 37 scaled back is about 122 or 123, no longer 121. Converting the whole picture to
        // draw one line would therefore change rows without text.
        const QImage plain(qpath(background_path));
        const QImage image = render(QStringLiteral("top-right"), QStringLiteral("Modo"));
        EXPECT_EQ(image.format(), expected);
        EXPECT_EQ(image.size(), QSize(300, 200));
        // Below the one line nothing changed, not even by rounding.
        EXPECT_TRUE(difference(image, plain, P + PITCH, 199).empty()) << format;
    }
}

TEST_F(ImageGeneratorTest, RendersOnAWorkerThread) {
    const QImage on_main = render(QStringLiteral("top-right"));
    const fs::path other = dir / "thread.png";
    bool ok = false;
    testing::internal::CaptureStdout();
    // Standard output is captured for the whole process, so capturing starts before the thread and
    // ends after join(). The join also makes it correct to read `ok` here without a lock.
    std::thread worker([&] { ok = generator().generate_wallpaper(SIX_LINES, qpath(other)); });
    worker.join();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok);
    EXPECT_TRUE(difference(QImage(qpath(other)), on_main).empty());
}

// The last column that each line band of `image` changes against `plain`, one band per line.
std::vector<int> line_ends(const QImage& image, const QImage& plain, int top, int pitch, int n) {
    std::vector<int> ends;
    for (int i = 0; i < n; ++i) {
        // As in the fixture's tests, a band begins one row above its line box to take in the
        // outline.
        ends.push_back(
            difference(image, plain, top + pitch * i - 1, top + pitch * (i + 1) - 2).right);
    }
    return ends;
}

TEST(ImageGeneratorAlignment, RightAlignedLinesEndOnOneMarginAsDrawn) {
    // The lines mix very different widths, letters whose ink overhangs or falls short of their
    // advance, trailing spaces, and text wider than the picture. All of them have to end on the
    // same margin.
    const QStringList lines = {
        QStringLiteral("Usuário: maria.souza"),
        QStringLiteral("Computador: ESTACAO-FINANCEIRO-REGIONAL-SUDESTE-0042"),
        QStringLiteral("IP: 10.20.30.40"),
        QString(50, QLatin1Char('W')),
        QString(150, QLatin1Char('W')),
        QStringLiteral("Domínio: wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"),
        QStringLiteral("fijl;"),
        QStringLiteral("Sistema: Windows 10 Pro"),
        QStringLiteral("IP: 10.20.30.40   "),
        QString(400, QLatin1Char('W')),
        QStringLiteral("J")};
    const fs::path dir = test_env::make_dir("alignment");
    for (const int size : {20, 13, 31}) {
        // Eleven lines at size 20 need 2 * 20 + 25 * 11 = 315 rows. The margin check below then
        // expects 4200 - 20 - 1 = 4179 as the last changed column.
        const int pitch = size + 5, width = 4200, height = 2 * P + pitch * int(lines.size());
        const QImage plain = write_plain_picture(dir / "plain.png", width, height);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(ImageGenerator(qpath(dir / "plain.png"), QStringLiteral("#FFFFFF"), size, P)
                        .generate_wallpaper(lines.join('\n'), qpath(dir / "out.png")));
        testing::internal::GetCapturedStdout();
        const QImage image(qpath(dir / "out.png"));
        const std::vector<int> ends = line_ends(image, plain, P, pitch, int(lines.size()));
        for (int i = 0; i < lines.size(); ++i) {
            // The outline's last column: exactly P columns stay untouched.
            EXPECT_NEAR(ends[i], width - P - 1, 1) << "size " << size << ", line " << i;
        }
    }
}

// The layouts of the monitor tests, on a 1920 x 1080 picture: the part that "fill" shows.
struct MonitorCase {
    const char* name;
    wallpaper::MonitorSizes monitors;
    QRect visible;
};
// "Fill" scales by the larger ratio and centres. For 1280 x 1024 that is 1024 / 1080, which leaves
// 1280 * 1080 / 1024 = 1350 columns, from (1920 - 1350) / 2 = 285. For 2560 x 1080 it is 4 / 3,
// which leaves 810 rows from 135. Several monitors give the overlap of their parts.
const MonitorCase MONITOR_CASES[] = {
    {"16:9", {{1920, 1080}}, QRect(0, 0, 1920, 1080)},
    {"16:10", {{1920, 1200}}, QRect(96, 0, 1728, 1080)},
    {"5:4", {{1280, 1024}}, QRect(285, 0, 1350, 1080)},
    {"4:3 and 16:9", {{1600, 1200}, {1920, 1080}}, QRect(240, 0, 1440, 1080)},
    {"21:9 and 5:4", {{2560, 1080}, {1280, 1024}}, QRect(285, 135, 1350, 810)},
};

class ImageGeneratorMonitors : public ImageGeneratorTest {
protected:
    void SetUp() override {
        // Has to run first: it makes the folder and sets background_path. The larger picture then
        // replaces the 800 x 480 one in the same file.
        ImageGeneratorTest::SetUp();
        background = write_plain_picture(background_path, 1920, 1080);
    }
    // Like render(), with monitor sizes. An empty list means that the whole picture counts as
    // visible.
    QImage render_for(const wallpaper::MonitorSizes& monitors, const QString& position) {
        testing::internal::CaptureStdout();
        const bool ok =
            generator().generate_wallpaper(SIX_LINES, qpath(output), position, monitors);
        console = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(ok) << console;
        return QImage(qpath(output));
    }
};

TEST_F(ImageGeneratorMonitors, TheBlockKeepsItsPaddingInsideThePartEveryMonitorShows) {
    const Difference whole = difference(render_for({}, QStringLiteral("top-right")), background);
    ASSERT_FALSE(whole.empty());
    // The last ink column on the whole picture is 1899, which leaves exactly 20 columns free.
    ASSERT_EQ(whole.right, 1920 - P - 1);
    for (const MonitorCase& c : MONITOR_CASES) {
        // Confirms the table's rectangle before the checks that are built on it. For "5:4" the
        // block then has to end at column 285 + 1350 - 20 - 1 = 1614.
        ASSERT_EQ(wallpaper::visible_area(QSize(1920, 1080), c.monitors), c.visible) << c.name;
        const QImage image = render_for(c.monitors, QStringLiteral("top-right"));
        EXPECT_EQ(image.size(), QSize(1920, 1080)) << c.name;
        EXPECT_EQ(image.format(), background.format()) << c.name;
        const Difference block = difference(image, background);
        // P columns untouched inside the visible right edge; the line box P rows below its top,
        // the ink as far below it as on the whole picture.
        EXPECT_EQ(block.right, c.visible.left() + c.visible.width() - P - 1) << c.name;
        EXPECT_EQ(block.top - c.visible.top(), whole.top) << c.name;
        EXPECT_GE(whole.top, P);
        EXPECT_LE(whole.top, P + 5);
    }
}

TEST_F(ImageGeneratorMonitors, EveryPositionMovesWithTheVisiblePart) {
    // The one layout that crops both sideways and vertically, so both offsets are put to the test.
    const MonitorCase& both = MONITOR_CASES[4];
    const int crop_x = both.visible.left(), crop_y = both.visible.top();
    for (const char* position : {"top-right", "top-left", "bottom-right", "bottom-left"}) {
        const QString where = QString::fromLatin1(position);
        const QImage whole = render_for({}, where);
        const QImage cropped = render_for(both.monitors, where);
        const Difference a = difference(whole, background), b = difference(cropped, background);
        // The crop is centred, so both sides lose the same amount. A right-aligned block moves 285
        // columns left and a left-aligned one 285 right; likewise a bottom block moves 135 rows up
        // and a top one 135 down.
        const int dx = where.endsWith(QLatin1String("right")) ? -crop_x : crop_x;
        const int dy = where.startsWith(QLatin1String("bottom")) ? -crop_y : crop_y;
        EXPECT_EQ(b.left - a.left, dx) << position;
        EXPECT_EQ(b.top - a.top, dy) << position;
        EXPECT_EQ(b.count, a.count) << position;
        // `right` and `bottom` are the last changed column and row, hence the + 1 for width and
        // height.
        const QRect box(a.left, a.top, a.right - a.left + 1, a.bottom - a.top + 1);
        EXPECT_EQ(cropped.copy(box.translated(dx, dy)), whole.copy(box)) << position;
    }
}

TEST_F(ImageGeneratorMonitors, SixteenByNineMonitorsChangeNoByteAndCropsAreRecorded) {
    render_for({}, QStringLiteral("top-right"));
    const std::string plain = test_env::read_file(output);
    for (const wallpaper::MonitorSizes& same :
         {wallpaper::MonitorSizes{{1920, 1080}},
          wallpaper::MonitorSizes{{3840, 2160}, {1366, 768}, {1280, 720}}}) {
        // 1366 x 768 is not quite 16:9: filling it shows about 1079.5 of the 1080 rows. Such a
        // fraction of a row must not count as a crop, or the bytes would change.
        render_for(same, QStringLiteral("top-right"));
        EXPECT_EQ(test_env::read_file(output), plain);
    }
    // "tEXt" is the name of a PNG text chunk. A picture whose whole area is visible carries none.
    EXPECT_EQ(test_env::read_file(output).find("tEXt"), std::string::npos);

    render_for({{1920, 1080}, {1280, 1024}, {1280, 1024}}, QStringLiteral("top-right"));
    const auto recorded = wallpaper::read_recorded_layout(qpath(output));
    // An ASSERT, because the next lines dereference the result.
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->picture, QSize(1920, 1080));
    // 1280 x 1024 was given twice and after 1920 x 1080, yet the text lists it once and first. The
    // order and number of equal monitors thus make no difference to it.
    EXPECT_EQ(wallpaper::layout_text(recorded->monitors), QStringLiteral("1280x1024,1920x1080"));
    EXPECT_FALSE(QImage(qpath(output)).isNull());
}

TEST_F(ImageGeneratorMonitors, AVisiblePartTooNarrowForTheTextClipsIt) {
    // A portrait monitor shows 608 columns; a 40-pixel one fewer than the padding needs.
    for (const wallpaper::MonitorSizes& narrow :
         {wallpaper::MonitorSizes{{1080, 1920}}, wallpaper::MonitorSizes{{40, 1080}}}) {
        // The portrait width is 1080 * 1080 / 1920 = 607.5, rounded up. Forty columns are used up
        // by 20 of padding on either side. Both must still succeed and leave some ink, not fail or
        // write a bare picture.
        for (const char* position : {"top-right", "bottom-left"}) {
            const QImage image = render_for(narrow, QString::fromLatin1(position));
            EXPECT_EQ(image.size(), QSize(1920, 1080));
            EXPECT_FALSE(difference(image, background).empty()) << position;
        }
    }
}

// The Windows font files are looked up by their literal paths; here "C:/Windows/Fonts" is a folder
// below the working folder, which lets the tests stand in for a Windows machine.
TEST(ImageGeneratorFonts, CandidatesInOrderThenTheStandIns) {
    // The files put here stay for the rest of the process and would change the font of any test
    // run later. The other suites in this program part are registered earlier, so by default they
    // run first.
    const fs::path fonts = test_env::work_dir() / "C:" / "Windows" / "Fonts";
    const fs::path dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const fs::path serif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
    // Only the font lookup is used, so the background need not exist. The same object is asked
    // again after each change to the folder and must see the change, so the steps below build on
    // one another in this order.
    ImageGenerator generator(QStringLiteral("unused.jpeg"), QStringLiteral("#FFFFFF"), 18, 20,
                             QStringLiteral("Arial"));

    // No Windows font folder: the metric-compatible Liberation Sans.
    QFont font = generator._get_font();
    EXPECT_EQ(font.family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(font.pixelSize(), 18);

    // A font folder without any candidate: the application's default font.
    fs::create_directories(fonts);
    EXPECT_EQ(generator._get_font(), QGuiApplication::font());

    // The bold file of the family when the regular one is missing.
    fs::copy_file(serif, fonts / "Arialbd.ttf");
    // The copied file is really Liberation Serif, so the family name tells which file was loaded.
    EXPECT_EQ(generator._get_font().family(), QStringLiteral("Liberation Serif"));

    // The regular file comes first.
    fs::copy_file(dejavu, fonts / "Arial.ttf");
    // Both files are present now; the different family shows that the regular one won.
    EXPECT_EQ(generator._get_font().family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(generator._get_font().pixelSize(), 18);

    // A broken first candidate ends the search with the default font.
    ImageGenerator broken(QStringLiteral("unused.jpeg"), QStringLiteral("#FFFFFF"), 18, 20,
                          QStringLiteral("Broken"));
    QFile file(wallpaper_test::qpath(fonts / "Broken.ttf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a font");
    file.close();
    EXPECT_EQ(broken._get_font(), QGuiApplication::font());
}

}  // namespace

namespace {

// Accents typed as combining marks, right-to-left names and joiners need a shaping engine, even
// where the font file has every glyph: such lines are drawn as Qt's painter lays them out.
TEST_F(ImageGeneratorTest, TextThatNeedsShapingIsDrawnAsQtShapesIt) {
    // In turn: a combining acute and a combining tilde after their letters, a name in Hebrew
    // letters, and a zero-width joiner between two capitals.
    const QString texts[] = {
        QStringLiteral("Usuário: Jose\u0301 Na\u0303o"),
        QStringLiteral("Usuário: \u05E9\u05DC\u05D5\u05DD"),
        QStringLiteral("Dom\u00EDnio: A\u200DB"),
    };
    for (const QString& text : texts) {
        const QImage image = render(QStringLiteral("top-left"), text);
        // Painting in the format of the result gives the same rounding, which the exact comparison
        // below depends on.
        QImage expected = background.convertToFormat(image.format());
        {
            const ImageGenerator drawing = generator();
            // The painter ends with this block, before `expected` is compared.
            QPainter painter(&expected);
            painter.setFont(drawing._get_font());
            // Draws the line directly at the origin of a top-left block, (20, 20), with the
            // generator's own font and in white as render() does by default. The generated file
            // must match it in every pixel.
            drawing._add_text_with_shadow(painter, QPointF(P, P), text, QColor(255, 255, 255));
        }
        EXPECT_TRUE(image == expected) << text.toStdString();
    }
}

}  // namespace
