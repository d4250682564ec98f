#pragma once

// Reads the background picture in full, or not at all.

#include "modules/wallpaper/services/row_gate.h"

#include <QImage>
#include <QString>

#include <memory>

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

// The same picture, decoded top to bottom into an image whose size and format are known first,
// so that its rows can be used while the rest is still being decoded.
class PictureDecoding {
public:
    // Reads the file and the picture's header and allocates the picture; throws as read_picture
    // does. A picture other than a JPEG is decoded here in full.
    explicit PictureDecoding(const QString& path);
    ~PictureDecoding();
    PictureDecoding(const PictureDecoding&) = delete;
    PictureDecoding& operator=(const PictureDecoding&) = delete;

    // The picture, in the format read_picture gives. decode() writes its rows through a pointer
    // taken beforehand: nothing may copy or detach it before decode() has returned.
    QImage& image() { return image_; }

    // Decodes the rows into image(), publishing them in `gate` as they are written, and stops
    // early when the gate fails. A damaged picture fails the gate, then throws as read_picture
    // does.
    void decode(RowGate& gate);

    struct Jpeg;  // libjpeg's state, in the reader's own file

private:
    std::unique_ptr<Jpeg> jpeg_;
    QImage image_;
};

}  // namespace wallpaper
