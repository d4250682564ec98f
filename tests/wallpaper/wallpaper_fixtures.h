#pragma once

// Pictures, hive values and captured output shared by the wallpaper tests.

#include <QColor>
#include <QImage>
#include <QString>

#include <filesystem>
#include <optional>
#include <string>

namespace wallpaper_test {

QString qpath(const std::filesystem::path& path);

// A plain picture saved at `file` (format from its extension).
QImage write_plain_picture(const std::filesystem::path& file, int width, int height,
                           QColor color = QColor(40, 90, 140),
                           QImage::Format format = QImage::Format_RGB32);

void write_bytes(const std::filesystem::path& file, const std::string& bytes);

// A photograph-like baseline JPEG (noise over a gradient) saved at `file`, whose rows the decoder
// gives as it goes.
void write_noisy_jpeg(const std::filesystem::path& file, int width, int height);

// Background pictures that must be refused, by name: a damaged or oversized picture, or no
// regular file at all. `make` creates it at the path.
struct BadBackground {
    const char* name;
    void (*make)(const std::filesystem::path& file);
    const char* reason;  // a part of the message that says why
};
extern const BadBackground BAD_BACKGROUNDS[];
extern const std::size_t BAD_BACKGROUND_COUNT;

// Values under HKEY_CURRENT_USER\Control Panel\Desktop of the test's stand-in hive.
std::optional<std::string> desktop_value(const std::string& name);
void set_desktop_value(const std::string& name, const std::string& value);

// Bounding box of the pixels that differ between two pictures of the same size (null when none).
struct Difference {
    int left = 0, top = 0, right = -1, bottom = -1;  // inclusive
    long count = 0;
    bool empty() const { return count == 0; }
};
Difference difference(const QImage& a, const QImage& b, int top = 0, int bottom = -1);

}  // namespace wallpaper_test
