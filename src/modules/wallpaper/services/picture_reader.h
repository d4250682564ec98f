#pragma once

// Reads the background picture in full, or not at all.

#include <QImage>
#include <QString>

namespace wallpaper {

// Pictures larger than this are refused from their header, before any pixel is decoded.
inline constexpr int MAX_PICTURE_SIDE = 16384;
inline constexpr long long MAX_PICTURE_PIXELS = 100'000'000;
// The largest picture file read at all.
inline constexpr std::size_t MAX_PICTURE_FILE_BYTES = 256u << 20;

// The decoded picture: Format_Grayscale8 for grey JPEGs, Format_RGB32 for CMYK JPEGs,
// Format_RGB888 for other JPEGs, and the image library's own format for other file types. Throws
// std::runtime_error, with a text for the user, when the path is not a regular file, the picture is
// too large, or it decodes only in part (a truncated file, corrupt data: every decoder warning
// counts).
QImage read_picture(const QString& path);

}  // namespace wallpaper
