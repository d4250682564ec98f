#include "modules/wallpaper/services/picture_reader.h"

#include "platform/regular_file.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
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

// No encoder makes a tenth of this many scans; each is a whole pass over the picture's blocks,
// so a file of endless tiny scans would keep the decoder busy for hours.
constexpr int kMaxScans = 500;

void on_jpeg_progress(j_common_ptr info) {
    const auto* decoder = reinterpret_cast<j_decompress_ptr>(info);
    if (decoder->input_scan_number > kMaxScans) {
        auto* errors = reinterpret_cast<JpegErrors*>(info->err);
        std::snprintf(errors->message, sizeof errors->message, "mais de %d varreduras", kMaxScans);
        std::longjmp(errors->jump, 1);
    }
}

enum class JpegOutcome { Decoded, TooLarge, Damaged, Stopped };

}  // namespace

// libjpeg's state between reading the header and reading the rows.
struct PictureDecoding::Jpeg {
    std::string bytes;
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    jpeg_progress_mgr progress{};
    bool cmyk = false;
    uchar* rows = nullptr;  // the picture's first row, taken before anyone shares the picture
    qsizetype bytes_per_line = 0;

    ~Jpeg() { jpeg_destroy_decompress(&info); }  // nothing to do before the creation
};

namespace {

// No object with a destructor lives in these frames while libjpeg runs, so its jump skips none.

JpegOutcome start_jpeg(PictureDecoding::Jpeg& jpeg, long long* width, long long* height) {
    jpeg_decompress_struct& info = jpeg.info;
    JpegErrors& errors = jpeg.errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = on_jpeg_error;
    errors.manager.emit_message = on_jpeg_message;
    errors.warned = false;
    errors.message[0] = '\0';
    if (setjmp(errors.jump)) {
        return JpegOutcome::Damaged;
    }
    jpeg_create_decompress(&info);
    jpeg.progress.progress_monitor = on_jpeg_progress;
    info.progress = &jpeg.progress;
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.bytes.data()),
                 static_cast<unsigned long>(jpeg.bytes.size()));
    jpeg_read_header(&info, TRUE);
    *width = info.image_width;
    *height = info.image_height;
    if (*width > MAX_PICTURE_SIDE || *height > MAX_PICTURE_SIDE ||
        *width * *height > MAX_PICTURE_PIXELS || errors.warned) {
        return errors.warned ? JpegOutcome::Damaged : JpegOutcome::TooLarge;
    }
    const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
    jpeg.cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    // Colour pictures decode straight to the PNG encoder's own samples (R, G, B bytes); only
    // CMYK goes through 32-bit pixels, converted below.
    info.out_color_space = grey ? JCS_GRAYSCALE : jpeg.cmyk ? JCS_CMYK : JCS_RGB;
    // A progressive picture is read in full here; a baseline one gives its rows as they come.
    jpeg_start_decompress(&info);
    return errors.warned ? JpegOutcome::Damaged : JpegOutcome::Decoded;
}

// Adobe's inverted CMYK, converted in place as Qt's own reader does.
void cmyk_to_rgb32(uchar* line, JDIMENSION width) {
    auto* pixels = reinterpret_cast<QRgb*>(line);
    for (JDIMENSION x = 0; x < width; ++x) {
        const uchar* in = line + 4 * x;
        const int k = in[3];
        pixels[x] = qRgb(k * in[0] / 255, k * in[1] / 255, k * in[2] / 255);
    }
}

// Rows per call into libjpeg: one row of blocks of a subsampled picture.
constexpr int kRowsPerRead = 16;

JpegOutcome read_jpeg_rows(PictureDecoding::Jpeg& jpeg, RowGate& gate) {
    jpeg_decompress_struct& info = jpeg.info;
    JpegErrors& errors = jpeg.errors;
    if (setjmp(errors.jump)) {
        return JpegOutcome::Damaged;
    }
    JSAMPROW lines[kRowsPerRead];
    while (info.output_scanline < info.output_height && !errors.warned) {
        if (gate.failed()) {
            return JpegOutcome::Stopped;
        }
        const JDIMENSION first = info.output_scanline;
        const JDIMENSION wanted = std::min<JDIMENSION>(kRowsPerRead, info.output_height - first);
        for (JDIMENSION i = 0; i < wanted; ++i) {
            lines[i] = jpeg.rows + jpeg.bytes_per_line * static_cast<qsizetype>(first + i);
        }
        const JDIMENSION decoded = jpeg_read_scanlines(&info, lines, wanted);
        if (jpeg.cmyk) {
            for (JDIMENSION i = 0; i < decoded; ++i) {
                cmyk_to_rgb32(lines[i], info.output_width);
            }
        }
        if (!errors.warned) {
            gate.publish(static_cast<int>(first + decoded));
        }
    }
    if (!errors.warned) {
        jpeg_finish_decompress(&info);
    }
    return errors.warned ? JpegOutcome::Damaged : JpegOutcome::Decoded;
}

[[noreturn]] void fail_damaged(const PictureDecoding::Jpeg& jpeg) {
    fail(QStringLiteral("imagem danificada ou incompleta (%1)")
             .arg(QString::fromLocal8Bit(jpeg.errors.message)));
}

bool is_jpeg(const std::string& bytes) {
    return bytes.size() >= 3 && static_cast<uchar>(bytes[0]) == 0xFF &&
           static_cast<uchar>(bytes[1]) == 0xD8 && static_cast<uchar>(bytes[2]) == 0xFF;
}

// A GIF is decoded onto its logical screen, whose size opens the file; the image library reports
// the size of the first frame instead, which may be far smaller.
void check_gif_screen(const std::string& bytes) {
    if (bytes.size() < 10 ||
        (bytes.compare(0, 6, "GIF87a") != 0 && bytes.compare(0, 6, "GIF89a") != 0)) {
        return;
    }
    const auto* header = reinterpret_cast<const uchar*>(bytes.data());
    const int width = qFromLittleEndian<quint16>(header + 6);
    const int height = qFromLittleEndian<quint16>(header + 8);
    if (width > 0 && height > 0) {
        check_size(width, height);
    }
}

// The formats whose reported size is the size they decode to, so that the bounds hold before
// any pixel is allocated; a GIF's screen is checked on its own. Others, such as an icon file
// (whose directory may give 16 x 16 for a PNG of any size inside), are refused.
bool is_bounded_format(const QByteArray& format) {
    static const QByteArrayList bounded = {"png", "jpeg", "bmp", "gif", "pbm",
                                           "pgm", "ppm",  "xbm", "xpm"};
    return bounded.contains(format);
}

QImage decode_other(const std::string& bytes) {
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<int>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    // Without a format nothing in the bytes reads as a picture: no size to speak of.
    if (bytes.empty()) {
        fail(QStringLiteral("o arquivo está vazio"));
    }
    if (format.isEmpty()) {
        fail(QStringLiteral("o arquivo não é uma imagem em formato conhecido"));
    }
    if (!is_bounded_format(format)) {
        fail(QStringLiteral("formato de imagem não suportado (%1)")
                 .arg(QString::fromLatin1(format)));
    }
    const QSize size = reader.size();
    check_size(size.width(), size.height());
    check_gif_screen(bytes);
    QImage image = reader.read();
    if (image.isNull()) {
        fail(QStringLiteral("imagem ilegível: %1").arg(reader.errorString()));
    }
    // Whatever a reader announced, what it made is held to the same bounds.
    check_size(image.width(), image.height());
    return image;
}

}  // namespace

PictureDecoding::PictureDecoding(const QString& path) {
    std::string reason;
    auto bytes = platform::regular_file::read(std::filesystem::u8path(path.toStdString()),
                                              MAX_PICTURE_FILE_BYTES,
                                              platform::regular_file::Larger::Refuse, &reason);
    if (!bytes) {
        fail(QStringLiteral("não foi possível abrir %1: %2")
                 .arg(path, QString::fromStdString(reason)));
    }
    if (!is_jpeg(*bytes)) {
        image_ = decode_other(*bytes);
        return;
    }
    jpeg_ = std::make_unique<Jpeg>();
    jpeg_->bytes = std::move(*bytes);
    long long width = 0, height = 0;
    switch (start_jpeg(*jpeg_, &width, &height)) {
        case JpegOutcome::Decoded:
            break;
        case JpegOutcome::TooLarge:
            check_size(width, height);
            fail(QStringLiteral("memória insuficiente para a imagem"));
        default:
            fail_damaged(*jpeg_);
    }
    const jpeg_decompress_struct& info = jpeg_->info;
    image_ = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                    info.out_color_space == JCS_GRAYSCALE ? QImage::Format_Grayscale8
                    : jpeg_->cmyk                         ? QImage::Format_RGB32
                                                          : QImage::Format_RGB888);
    if (image_.isNull()) {
        fail(QStringLiteral("memória insuficiente para a imagem"));
    }
    jpeg_->rows = image_.bits();
    jpeg_->bytes_per_line = image_.bytesPerLine();
}

PictureDecoding::~PictureDecoding() = default;

void PictureDecoding::decode(RowGate& gate) {
    if (!jpeg_) {
        gate.publish(image_.height());
        return;
    }
    const JpegOutcome outcome = read_jpeg_rows(*jpeg_, gate);
    if (outcome == JpegOutcome::Damaged) {
        gate.fail();
        fail_damaged(*jpeg_);
    }
    jpeg_.reset();  // the file's bytes and libjpeg's buffers go before the encoding needs memory
}

QImage read_picture(const QString& path) {
    PictureDecoding decoding(path);
    RowGate gate;
    decoding.decode(gate);
    return std::move(decoding.image());
}

}  // namespace wallpaper
