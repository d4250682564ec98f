#pragma once

// The wallpaper feature's settings: the WALLPAPER_CONFIG table of the global configuration plus
// the values that belong to the feature alone.

#include "../../config.h"  // the global configuration, not this file

#include <QString>

namespace wallpaper {

inline const QString& TEXT_COLOR() {
    return ::config::WALLPAPER_CONFIG().text_color;
}
inline int TEXT_SIZE() {
    return ::config::WALLPAPER_CONFIG().text_size;
}
inline const QString& TEXT_POSITION() {
    return ::config::WALLPAPER_CONFIG().text_position;
}
inline const QString& FONT() {
    return ::config::WALLPAPER_CONFIG().font;
}
inline const QString& BACKGROUND_IMAGE() {
    return ::config::WALLPAPER_CONFIG().background_image;
}
inline const QString& OUTPUT_PATH() {
    return ::config::WALLPAPER_CONFIG().output_path;
}
inline int PADDING() {
    return ::config::WALLPAPER_CONFIG().padding;
}

inline const QString WALLPAPER_STYLE = QStringLiteral("fill");

// zlib level of the generated PNG. With the writer's run-length strategy (see PngOptions) the
// level hardly matters: on a noisy 1920 x 1080 photograph every level gives about 4.8 MB, within
// 3% of ImageMagick's default-level file, and on a smooth gradient 13 KB. Level 1 is the fastest
// (bench/wallpaper prints the table).
inline constexpr int PNG_COMPRESSION_LEVEL = 1;

}  // namespace wallpaper
