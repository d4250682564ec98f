/*
 * Runs WallpaperSetter on pictures in test folders, then reads back the desktop values it wrote
 * and the exact text it printed. Where a test checks that something was written or left alone, it
 * first seeds the values with contents the call would not produce, such as "x" or an old path.
 * Standard output is captured around one call at a time, because gtest allows a single stdout
 * capturer; each CaptureStdout needs its GetCapturedStdout before the next begins.
 */
#include "modules/wallpaper/services/wallpaper_setter.h"
#include "support/test_env.h"
#include "wallpaper_fixtures.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <string>

using wallpaper::WallpaperSetter;
using namespace wallpaper_test;
namespace fs = std::filesystem;

namespace {

TEST(WallpaperSetter, StyleTableWithoutLetterCase) {
    const fs::path picture = test_env::make_dir("setter") / "picture.png";
    write_plain_picture(picture, 16, 16);
    // Rows mix letter case on purpose: "tile" and "TiLe" must both give 0 and 1. The unknown
    // "mosaic" and the empty style expect the same pair as "fill", 10 and 0.
    const struct {
        const char *style, *wallpaper_style, *tile;
    } cases[] = {
        {"fill", "10", "0"}, {"FIT", "6", "0"},     {"Stretch", "2", "0"},
        {"tile", "0", "1"},  {"TiLe", "0", "1"},    {"center", "0", "0"},
        {"SPAN", "22", "0"}, {"mosaic", "10", "0"}, {"", "10", "0"},
    };
    for (const auto& c : cases) {
        // No row expects "x", so a value the call fails to write shows up instead of passing on
        // what the previous row left there.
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

// The hive files renamed into place in the watched folder since `watch` began.
int hive_replacements(int watch, const fs::path& hive) {
    // Reading takes the events off the queue, so a second call on the same descriptor would count
    // only later renames.
    int count = 0;
    // The records are read in place through a cast, so the buffer needs the alignment of
    // inotify_event.
    alignas(inotify_event) char buffer[8192];
    // The descriptor has to be non-blocking: once the queue is empty read() returns -1 and ends
    // the loop, where a blocking one would hang the test.
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if ((event->mask & IN_MOVED_TO) && event->len > 0 && hive.filename() == event->name) {
                ++count;
            }
            // Here len is the padded size of the name, not its length. An 8-character name with
            // its NUL is padded to 16 bytes, so the next record starts 16 + 16 = 32 bytes on.
            at += sizeof(inotify_event) + event->len;
        }
    }
    return count;
}

// A repair writes the style and the wallpaper to the hive in one go: one durable replace.
TEST(WallpaperSetter, StyleAndWallpaperReachTheHiveInOneWrite) {
    const fs::path picture = test_env::make_dir("setter-once") / "picture.png";
    write_plain_picture(picture, 16, 16);
    // Seeded before the watch exists, so that a hive write made here is not counted.
    set_desktop_value("Wallpaper", "C:\\old.bmp");
    // The watch goes on the parent folder, since a rename puts a new inode under the hive's name
    // and a watch on the file would stay with the old one.
    const fs::path hive = test_env::hive_file();
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Creations are watched too: they come between two renames, which the kernel would
    // otherwise merge into one event.
    ASSERT_GE(inotify_add_watch(watch, hive.parent_path().c_str(), IN_MOVED_TO | IN_CREATE), 0);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(WallpaperSetter::set_wallpaper(qpath(picture), QStringLiteral("tile")));
    testing::internal::GetCapturedStdout();
    // Counted straight after the call, so the replace must be done by the time set_wallpaper
    // returns. Saving style and wallpaper separately would give more than 1.
    EXPECT_EQ(hive_replacements(watch, hive), 1);
    ::close(watch);
    EXPECT_EQ(desktop_value("WallpaperStyle"), "0");
    EXPECT_EQ(desktop_value("TileWallpaper"), "1");
    EXPECT_EQ(desktop_value("Wallpaper"), picture.string());
}

TEST(WallpaperSetter, RelativePathIsStoredAbsoluteAndReadBackUnchanged) {
    const fs::path folder = test_env::work_dir() / "pics";
    write_plain_picture(folder / "w.png", 8, 8);
    testing::internal::CaptureStdout();
    // The ".." detour exposes any clean-up of the path: a normalised one would be stored as
    // "pics/w.png" and differ from the expected text. The picture is found only while work_dir()
    // is the current folder.
    ASSERT_TRUE(WallpaperSetter::set_wallpaper(QStringLiteral("pics/../pics/w.png")));
    testing::internal::GetCapturedStdout();
    // Made absolute against the current folder, nothing resolved.
    const QString expected = qpath(test_env::work_dir() / "pics/../pics/w.png");
    EXPECT_EQ(WallpaperSetter::get_current_wallpaper(), expected);
}

TEST(WallpaperSetter, MissingOrUnreadablePictureChangesNothing) {
    // The seeded pair 6 and 0 differs from tile's 0 and 1 in both values, so a style written
    // before the file check would be noticed in either.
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
    // Closing flushes QFile's buffer, so the call below meets the five bytes on disk and not an
    // empty file.
    text.close();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(WallpaperSetter::set_wallpaper(text.fileName()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Erro ao definir papel de parede\n");
    EXPECT_EQ(desktop_value("Wallpaper"), "C:\\old.bmp");
}

TEST(WallpaperSetter, CurrentWallpaperAbsentWhenEmptyOrMissing) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(WallpaperSetter::get_current_wallpaper(), std::nullopt);  // fresh hive
    // rfind with position 0 can match only at the start, so it returns 0 exactly when the output
    // begins with this prefix; the cause that follows is left open.
    EXPECT_EQ(
        testing::internal::GetCapturedStdout().rfind("Erro ao obter papel de parede atual: ", 0),
        0u);

    // An empty value also gives nullopt, but it is no error: unlike the missing value above, it
    // prints nothing.
    set_desktop_value("Wallpaper", "");
    testing::internal::CaptureStdout();
    EXPECT_EQ(WallpaperSetter::get_current_wallpaper(), std::nullopt);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace

namespace {

// A file that starts like a PNG but whose header is cut short or describes no picture is
// refused like any other unreadable file; the desktop keeps its wallpaper.
TEST(WallpaperSetter, APngWithADamagedHeaderIsRefused) {
    set_desktop_value("Wallpaper", "C:\\old.bmp");
    const fs::path dir = test_env::make_dir("setter-damaged");
    const std::string signature("\x89PNG\r\n\x1a\n", 8);
    // The explicit length is needed because the bytes contain NULs: built from the bare literal,
    // the string would end before its first byte.
    const std::string ihdr_length("\0\0\0\x0d", 4);
    const std::string zero_width = signature + ihdr_length + "IHDR" + std::string(4, '\0') +
                                   std::string("\0\0\0\x10", 4) + "\x08\x02" +
                                   std::string(3, '\0') + std::string(4, '\0');
    // Width and height are a valid 16 each, so what is wrong in the header fields is the bit depth
    // of 7, which PNG does not define.
    const std::string bad_depth = signature + ihdr_length + "IHDR" + std::string("\0\0\0\x10", 4) +
                                  std::string("\0\0\0\x10", 4) + "\x07\x02" + std::string(3, '\0') +
                                  std::string(4, '\0');
    for (const std::string& bytes :
         {signature, signature + ihdr_length + "IHDR", zero_width, bad_depth}) {
        const fs::path file = dir / "broken.png";
        QFile out(qpath(file));
        // Each round reuses the same name; WriteOnly truncates the file, so no bytes of a longer
        // round remain.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes.data(), static_cast<qint64>(bytes.size()));
        out.close();
        testing::internal::CaptureStdout();
        EXPECT_FALSE(WallpaperSetter::set_wallpaper(qpath(file)));
        // The size tells the rounds apart on failure: 8 for the bare signature, 16 for the header
        // cut after its type, 33 for either full header.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Erro ao definir papel de parede\n")
            << bytes.size();
        EXPECT_EQ(desktop_value("Wallpaper"), "C:\\old.bmp");
    }
}

}  // namespace
