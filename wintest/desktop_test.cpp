/*
 * Writes a tiny bitmap, applies it through platform::desktop and checks that the registry's
 * Wallpaper value names the same file.
 */
#include "platform/desktop.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A 2x2 24-bit bitmap: the one picture format every Windows version takes as wallpaper.
void write_bitmap(const std::filesystem::path& file) {
    // Bitmap rows are padded to a multiple of 4 bytes, so 6 become 8. Two rows make 16, and with
    // 54 bytes of headers the file is 70 bytes long.
    const std::uint32_t row = 8;  // 2 pixels * 3 bytes, padded to 4
    const std::uint32_t pixels = row * 2;
    const std::uint32_t size = 54 + pixels;
    std::vector<unsigned char> data(size, 0);
    // Bitmap fields are little-endian; writing byte by byte also copes with offsets such as 2,
    // which are not aligned for 32 bits.
    auto put16 = [&](std::size_t at, std::uint16_t v) {
        data[at] = v & 0xFF;
        data[at + 1] = v >> 8;
    };
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            data[at + i] = (v >> (8 * i)) & 0xFF;
        }
    };
    data[0] = 'B';
    data[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, 2);
    put32(22, 2);
    put16(26, 1);
    put16(28, 24);
    put32(34, pixels);
    for (std::size_t i = 54; i < size; ++i) {
        data[i] = 0x80;
    }
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is applied.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(size));
}

}  // namespace

TEST(Desktop, AppliedWallpaperIsTheWallpaperValue) {
    const std::filesystem::path image = wintest::temp_dir("papel") / "papel de parede ção.bmp";
    write_bitmap(image);
    const auto result = platform::desktop::apply_wallpaper(image);
    ASSERT_EQ(result.status, platform::desktop::ApplyStatus::Applied) << result.error;

    auto key =
        platform::registry::Key::open("Control Panel\\Desktop", platform::registry::Access::Read);
    const auto stored = key.read_string("Wallpaper");
    ASSERT_TRUE(stored.has_value());
    // Compared as path names rather than as text, with the stored value taken as UTF-8 because of
    // the "ção" in the name.
    EXPECT_TRUE(platform::system::same_path_name(std::filesystem::u8path(*stored), image))
        << *stored << " / " << image.u8string();
}
