#include "modules/wallpaper/services/image_generator.h"
#include "support/test_env.h"
#include "wallpaper_fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

#include <filesystem>
#include <thread>

using wallpaper::ImageGenerator;
using namespace wallpaper_test;
namespace fs = std::filesystem;

namespace {

const QString SIX_LINES = QStringLiteral(
    "Usuário: maria.souza\nComputador: PC-FIN-042\nIP: 10.20.30.40\nMAC: 0A:1B:2C:3D:4E:5F\n"
    "Domínio: ORGANIZACAO\nSistema: Windows 10");
constexpr int W = 800, H = 480, P = 20, SIZE = 20, PITCH = SIZE + 5, LINES = 6;

class ImageGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test_env::make_dir("generator");
        background_path = dir / "background.png";
        background = write_plain_picture(background_path, W, H);
        output = dir / "out" / "generated.png";
    }

    ImageGenerator generator(const QString& color = QStringLiteral("#FFFFFF")) const {
        return ImageGenerator(qpath(background_path), color, SIZE, P, QStringLiteral("Arial"));
    }

    QImage render(const QString& position, const QString& text = SIX_LINES,
                  const QString& color = QStringLiteral("#FFFFFF")) {
        testing::internal::CaptureStdout();
        const bool ok = generator(color).generate_wallpaper(text, qpath(output), position);
        console = testing::internal::GetCapturedStdout();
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
    ASSERT_FALSE(all.empty());
    EXPECT_GE(all.top, P - 1);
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
        EXPECT_EQ(band.top, first_top + PITCH * i) << i;
        // The measured width leaves out the first glyph's left bearing, and the outline adds one.
        EXPECT_NEAR(band.right, W - P, 3) << i;
    }
}

TEST_F(ImageGeneratorTest, TextIsOutlinedInBlackAroundTheTextColour) {
    const QImage image =
        render(QStringLiteral("top-left"), QStringLiteral("HIH"), QStringLiteral("#FF0000"))
            .convertToFormat(QImage::Format_RGB32);
    long black = 0, red = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            black += p == qRgb(0, 0, 0);
            red += p == qRgb(255, 0, 0);
            // The stems of "H" and "I" are solid red with a black pixel on either side.
            if (p == qRgb(255, 0, 0) && x > 0 && image.pixel(x - 1, y) != qRgb(255, 0, 0)) {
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

TEST_F(ImageGeneratorTest, BottomPositionsReserveFullLinePitchesAboveTheMargin) {
    // The bottom block is the top block moved down to H - P - n*L.
    const int shift = (H - P - LINES * PITCH) - P;
    for (const auto& [top_position, bottom_position] :
         {std::pair{"top-left", "bottom-left"}, std::pair{"top-right", "bottom-right"}}) {
        const QImage top = render(QString::fromLatin1(top_position));
        const QImage bottom = render(QString::fromLatin1(bottom_position));
        const QImage expected = top.copy(0, -shift, W, H);
        const Difference moved = difference(bottom.copy(0, 0, W, H), expected, shift, H - 1);
        EXPECT_TRUE(moved.empty()) << bottom_position;
        EXPECT_TRUE(difference(bottom, background, 0, shift - 1).empty()) << bottom_position;
        EXPECT_GE(difference(bottom, background).top, H - P - LINES * PITCH - 1);
    }
}

TEST_F(ImageGeneratorTest, UnknownPositionWritesTheUntouchedPicture) {
    for (const char* position : {"Top-Right", "center", "", "top right"}) {
        fs::remove(output);
        const QImage image = render(QString::fromLatin1(position));
        EXPECT_TRUE(difference(image, background).empty()) << position;
    }
}

TEST_F(ImageGeneratorTest, BlankLinesAroundTheTextDoNotShiftTheBlock) {
    const QImage plain = render(QStringLiteral("top-right"), QStringLiteral("Linha A\nLinha B"));
    const QImage padded =
        render(QStringLiteral("top-right"), QStringLiteral("\n\n   Linha A\nLinha B\n\n"));
    EXPECT_TRUE(difference(plain, padded).empty());
    // An empty line inside the text keeps its place.
    const QImage gap = render(QStringLiteral("top-left"), QStringLiteral("A\n\nB"));
    EXPECT_TRUE(difference(gap, background, P + PITCH, P + 2 * PITCH - 2).empty());
    EXPECT_FALSE(difference(gap, background, P + 2 * PITCH, P + 3 * PITCH - 2).empty());
}

TEST_F(ImageGeneratorTest, ColourTexts) {
    const QImage reference = render(QStringLiteral("top-left"), QStringLiteral("Cor"));
    for (const char* same : {"FFFFFF", "#ffffff", "##FFFFFF", "#FFFFFF00"}) {
        const QImage image =
            render(QStringLiteral("top-left"), QStringLiteral("Cor"), QString::fromLatin1(same));
        EXPECT_TRUE(difference(image, reference).empty()) << same;
    }
    for (const char* bad : {"#FFF", "", "#GG0000", "#12345"}) {
        fs::remove(output);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(generator(QString::fromLatin1(bad))
                         .generate_wallpaper(QStringLiteral("x"), qpath(output)));
        const std::string text = testing::internal::GetCapturedStdout();
        EXPECT_EQ(text.rfind("Erro ao gerar papel de parede: ", 0), 0u) << bad << ": " << text;
        EXPECT_FALSE(fs::exists(output)) << bad;
    }
}

TEST_F(ImageGeneratorTest, FailuresLeaveThePreviousFileAlone) {
    write_plain_picture(output, 10, 10, Qt::green);
    const std::string previous = test_env::read_file(output);

    testing::internal::CaptureStdout();
    ImageGenerator missing(qpath(dir / "nowhere.jpeg"));
    EXPECT_FALSE(missing.generate_wallpaper(SIX_LINES, qpath(output)));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Erro: Imagem base não encontrada em " + (dir / "nowhere.jpeg").string() + "\n");

    QFile broken(qpath(dir / "broken.jpeg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("\xff\xd8\xff\xe0 not really a picture");
    broken.close();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ImageGenerator(broken.fileName()).generate_wallpaper(SIX_LINES, qpath(output)));
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("Erro ao gerar papel de parede: ", 0),
              0u);

    // An output whose folder cannot be made.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(generator().generate_wallpaper(SIX_LINES, qpath(output / "sub" / "x.png")));
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("Erro ao gerar papel de parede: ", 0),
              0u);

    EXPECT_EQ(test_env::read_file(output), previous);
    // No temporary file is left beside it.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(output.parent_path())) {
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST_F(ImageGeneratorTest, FormatFollowsTheExtensionAndFoldersAreCreated) {
    const fs::path deep = dir / "a" / "b" / "c";
    for (const auto& [name, format] :
         {std::pair{"wall.jpg", "jpeg"}, std::pair{"wall.JPEG", "jpeg"},
          std::pair{"wall.png", "png"}, std::pair{"wall.bmp", "bmp"}}) {
        testing::internal::CaptureStdout();
        ASSERT_TRUE(generator().generate_wallpaper(SIX_LINES, qpath(deep / name)));
        testing::internal::GetCapturedStdout();
        QImageReader reader(qpath(deep / name));
        EXPECT_EQ(reader.format(), QByteArray(format)) << name;
        EXPECT_EQ(reader.size(), background.size()) << name;
    }
    testing::internal::CaptureStdout();
    EXPECT_FALSE(generator().generate_wallpaper(SIX_LINES, qpath(deep / "wall.xyz")));
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("Erro ao gerar papel de parede: ", 0),
              0u);
}

TEST_F(ImageGeneratorTest, KeepsTheColourModeOfTheBackground) {
    for (const auto& [format, expected] :
         {std::pair{QImage::Format_Grayscale8, QImage::Format_Grayscale8},
          std::pair{QImage::Format_ARGB32, QImage::Format_ARGB32},
          std::pair{QImage::Format_RGB32, QImage::Format_RGB32}}) {
        // Written and read back, as the generator will see it.
        write_plain_picture(background_path, 300, 200, QColor(121, 130, 143, 77), format);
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
    std::thread worker([&] { ok = generator().generate_wallpaper(SIX_LINES, qpath(other)); });
    worker.join();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok);
    EXPECT_TRUE(difference(QImage(qpath(other)), on_main).empty());
}

// The Windows font files are looked up by their literal paths; here "C:/Windows/Fonts" is a folder
// below the working folder, which lets the tests stand in for a Windows machine.
TEST(ImageGeneratorFonts, CandidatesInOrderThenTheStandIns) {
    const fs::path fonts = test_env::work_dir() / "C:" / "Windows" / "Fonts";
    const fs::path dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const fs::path serif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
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
    EXPECT_EQ(generator._get_font().family(), QStringLiteral("Liberation Serif"));

    // The regular file comes first.
    fs::copy_file(dejavu, fonts / "Arial.ttf");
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
