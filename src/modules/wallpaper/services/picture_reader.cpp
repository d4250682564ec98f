#include "modules/wallpaper/services/picture_reader.h"

#include "platform/regular_file.h"

#include <QBuffer>
#include <QImageReader>

#include <jpeglib.h>

#include <csetjmp>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace wallpaper {
namespace {

[[noreturn]] void fail(const QString& text) {
    throw std::runtime_error(text.toStdString());
}

void check_size(long long width, long long height) {
    if (width <= 0 || height <= 0) {
        fail(QStringLiteral("a imagem não informa seu tamanho"));
    }
    if (width > MAX_PICTURE_SIDE || height > MAX_PICTURE_SIDE ||
        width * height > MAX_PICTURE_PIXELS) {
        fail(QStringLiteral("imagem grande demais: %1 x %2 pixels (o limite é %3 pixels por lado "
                            "e %4 megapixels)")
                 .arg(width)
                 .arg(height)
                 .arg(MAX_PICTURE_SIDE)
                 .arg(MAX_PICTURE_PIXELS / 1'000'000));
    }
}

// libjpeg reports errors through a jump and warnings through a message; both end the decoding.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool warned;
};

void on_jpeg_error(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

void on_jpeg_message(j_common_ptr info, int level) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    if (level < 0 && !errors->warned) {  // a warning: data missing or corrupt
        errors->warned = true;
        (*info->err->format_message)(info, errors->message);
    }
}

enum class JpegOutcome { Decoded, TooLarge, Damaged };

// No object with a destructor lives in this frame while libjpeg runs, so its jump skips none.
// The picture is allocated into `image` once the header has been checked.
JpegOutcome decode_jpeg_into(const std::string& bytes, QImage* image, JpegErrors& errors,
                             long long* width, long long* height) {
    jpeg_decompress_struct info{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = on_jpeg_error;
    errors.manager.emit_message = on_jpeg_message;
    errors.warned = false;
    errors.message[0] = '\0';
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return JpegOutcome::Damaged;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    *width = info.image_width;
    *height = info.image_height;
    if (*width > MAX_PICTURE_SIDE || *height > MAX_PICTURE_SIDE ||
        *width * *height > MAX_PICTURE_PIXELS || errors.warned) {
        jpeg_destroy_decompress(&info);
        return errors.warned ? JpegOutcome::Damaged : JpegOutcome::TooLarge;
    }
    const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    // Colour pictures decode straight to the PNG encoder's own samples (R, G, B bytes); only
    // CMYK goes through 32-bit pixels, converted below.
    info.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&info);
    *image = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                    grey   ? QImage::Format_Grayscale8
                    : cmyk ? QImage::Format_RGB32
                           : QImage::Format_RGB888);
    if (image->isNull()) {
        jpeg_destroy_decompress(&info);
        return JpegOutcome::TooLarge;
    }
    while (info.output_scanline < info.output_height && !errors.warned) {
        JSAMPROW line = image->scanLine(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &line, 1);
        if (cmyk) {
            // Adobe's inverted CMYK, converted in place as Qt's own reader does.
            auto* pixels = reinterpret_cast<QRgb*>(line);
            for (JDIMENSION x = 0; x < info.output_width; ++x) {
                const uchar* in = line + 4 * x;
                const int k = in[3];
                pixels[x] = qRgb(k * in[0] / 255, k * in[1] / 255, k * in[2] / 255);
            }
        }
    }
    if (!errors.warned) {
        jpeg_finish_decompress(&info);
    }
    jpeg_destroy_decompress(&info);
    return errors.warned ? JpegOutcome::Damaged : JpegOutcome::Decoded;
}

QImage decode_jpeg(const std::string& bytes) {
    QImage image;
    JpegErrors errors;
    long long width = 0, height = 0;
    switch (decode_jpeg_into(bytes, &image, errors, &width, &height)) {
        case JpegOutcome::Decoded:
            return image;
        case JpegOutcome::TooLarge:
            check_size(width, height);
            fail(QStringLiteral("memória insuficiente para a imagem"));
        case JpegOutcome::Damaged:
            break;
    }
    fail(QStringLiteral("imagem danificada ou incompleta (%1)")
             .arg(QString::fromLocal8Bit(errors.message)));
}

bool is_jpeg(const std::string& bytes) {
    return bytes.size() >= 3 && static_cast<uchar>(bytes[0]) == 0xFF &&
           static_cast<uchar>(bytes[1]) == 0xD8 && static_cast<uchar>(bytes[2]) == 0xFF;
}

QImage decode_other(const std::string& bytes) {
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<int>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    check_size(size.width(), size.height());
    QImage image = reader.read();
    if (image.isNull()) {
        fail(QStringLiteral("imagem ilegível: %1").arg(reader.errorString()));
    }
    return image;
}

}  // namespace

QImage read_picture(const QString& path) {
    std::string reason;
    const auto bytes = platform::regular_file::read(
        std::filesystem::u8path(path.toStdString()), MAX_PICTURE_FILE_BYTES,
        platform::regular_file::Larger::Refuse, &reason);
    if (!bytes) {
        fail(QStringLiteral("não foi possível abrir %1: %2")
                 .arg(path, QString::fromStdString(reason)));
    }
    return is_jpeg(*bytes) ? decode_jpeg(*bytes) : decode_other(*bytes);
}

}  // namespace wallpaper
