#include "modules/wallpaper/services/wallpaper_setter.h"
#include "support/test_env.h"
#include "wallpaper_fixtures.h"

#include <gtest/gtest.h>

#include <QFile>

#include <filesystem>

using wallpaper::WallpaperSetter;
using namespace wallpaper_test;
namespace fs = std::filesystem;

namespace {

TEST(WallpaperSetter, StyleTableWithoutLetterCase) {
    const fs::path picture = test_env::make_dir("setter") / "picture.png";
    write_plain_picture(picture, 16, 16);
    const struct {
        const char *style, *wallpaper_style, *tile;
    } cases[] = {
        {"fill", "10", "0"}, {"FIT", "6", "0"},     {"Stretch", "2", "0"},
        {"tile", "0", "1"},  {"TiLe", "0", "1"},    {"center", "0", "0"},
        {"SPAN", "22", "0"}, {"mosaic", "10", "0"}, {"", "10", "0"},
    };
    for (const auto& c : cases) {
        set_desktop_value("WallpaperStyle", "x");
        set_desktop_value("TileWallpaper", "x");
        testing::internal::CaptureStdout();
        EXPECT_TRUE(WallpaperSetter::set_wallpaper(qpath(picture), QString::fromLatin1(c.style)));
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Papel de parede definido com sucesso: " + picture.string() + "\n");
        EXPECT_EQ(desktop_value("WallpaperStyle"), c.wallpaper_style) << c.style;
        EXPECT_EQ(desktop_value("TileWallpaper"), c.tile) << c.style;
        EXPECT_EQ(desktop_value("Wallpaper"), picture.string());
    }
}

TEST(WallpaperSetter, RelativePathIsStoredAbsoluteAndReadBackUnchanged) {
    const fs::path folder = test_env::work_dir() / "pics";
    write_plain_picture(folder / "w.png", 8, 8);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(WallpaperSetter::set_wallpaper(QStringLiteral("pics/../pics/w.png")));
    testing::internal::GetCapturedStdout();
    // Made absolute against the current folder, nothing resolved.
    const QString expected = qpath(test_env::work_dir() / "pics/../pics/w.png");
    EXPECT_EQ(WallpaperSetter::get_current_wallpaper(), expected);
}

TEST(WallpaperSetter, MissingOrUnreadablePictureChangesNothing) {
    set_desktop_value("Wallpaper", "C:\\old.bmp");
    set_desktop_value("WallpaperStyle", "6");
    set_desktop_value("TileWallpaper", "0");
    const fs::path dir = test_env::make_dir("setter-missing");

    testing::internal::CaptureStdout();
    EXPECT_FALSE(WallpaperSetter::set_wallpaper(qpath(dir / "none.png"), QStringLiteral("tile")));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Erro: Arquivo não encontrado: " + (dir / "none.png").string() + "\n");
    EXPECT_EQ(desktop_value("WallpaperStyle"), "6");
    EXPECT_EQ(desktop_value("TileWallpaper"), "0");

    // A file that is no picture: the desktop refuses it and keeps the old wallpaper.
    QFile text(qpath(dir / "notes.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("hello");
    text.close();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(WallpaperSetter::set_wallpaper(text.fileName()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Erro ao definir papel de parede\n");
    EXPECT_EQ(desktop_value("Wallpaper"), "C:\\old.bmp");
}

TEST(WallpaperSetter, CurrentWallpaperAbsentWhenEmptyOrMissing) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(WallpaperSetter::get_current_wallpaper(), std::nullopt);  // fresh hive
    EXPECT_EQ(
        testing::internal::GetCapturedStdout().rfind("Erro ao obter papel de parede atual: ", 0),
        0u);

    set_desktop_value("Wallpaper", "");
    testing::internal::CaptureStdout();
    EXPECT_EQ(WallpaperSetter::get_current_wallpaper(), std::nullopt);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
