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

// zlib level of the generated PNG, chosen with bench/wallpaper (1920 x 1080, "up" filter). On a
// noisy photograph every level gives about 4.9 MB, and level 1 is as fast as any (about 60 ms on
// 15 cores, 280 ms on one; levels 6 and 9 take 330 ms on one). On a smooth gradient level 1
// writes 30 KB in 8 ms where level 6 writes 9 KB in 15 ms. The file stays on the local disk, so
// time wins. Qt's own writer needs 590 ms and 170 ms for the same two pictures.
inline constexpr int PNG_COMPRESSION_LEVEL = 1;

}  // namespace wallpaper
