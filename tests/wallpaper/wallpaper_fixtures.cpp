#include "wallpaper_fixtures.h"

#include "platform/registry.h"
#include "support/test_env.h"

#include <zlib.h>

#include <QBuffer>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QtEndian>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace wallpaper_test {

QString qpath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

QImage write_plain_picture(const std::filesystem::path& file, int width, int height, QColor color,
                           QImage::Format format) {
    QImage image(width, height, format);
    image.fill(color);
    std::filesystem::create_directories(file.parent_path());
    if (!image.save(qpath(file))) {
        throw std::runtime_error("could not write " + file.string());
    }
    return image;
}

void write_bytes(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

void write_noisy_jpeg(const std::filesystem::path& file, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(11);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int noise = static_cast<int>(random.bounded(48));
            line[x] = qRgb((x + noise) % 256, (y + noise) % 256, (x + y) / 8 % 256);
        }
    }
    std::filesystem::create_directories(file.parent_path());
    if (!image.save(qpath(file), "jpeg", 90)) {
        throw std::runtime_error("could not write " + file.string());
    }
}

namespace {

std::string shipped_jpeg() {
    return test_env::read_file(std::filesystem::path(TARVO_SOURCE_DIR) / "assets" / "images" /
                               "wallpaper.jpeg");
}

std::string big_endian(quint32 value) {
    std::string bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

std::string png_chunk(const std::string& type, const std::string& data) {
    const std::string body = type + data;
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
    return big_endian(quint32(data.size())) + body + big_endian(quint32(crc));
}

// A valid PNG header for 30000 x 30000 RGB pixels, with a little pixel data.
void huge_png(const std::filesystem::path& file) {
    std::string header = big_endian(30000) + big_endian(30000);
    header += std::string("\x08\x02\x00\x00\x00", 5);
    std::string pixels(1024, '\0');
    uLongf size = compressBound(uLong(pixels.size()));
    std::string deflated(size, '\0');
    compress(reinterpret_cast<Bytef*>(deflated.data()), &size,
             reinterpret_cast<const Bytef*>(pixels.data()), uLong(pixels.size()));
    deflated.resize(size);
    write_bytes(file, std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header) +
                          png_chunk("IDAT", deflated) + png_chunk("IEND", ""));
}

// A JPEG of one colour, baseline or progressive.
QByteArray flat_jpeg(int side, QColor color, bool progressive) {
    QImage flat(side, side, QImage::Format_RGB32);
    flat.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(flat)) {
        throw std::runtime_error("could not write a JPEG");
    }
    return bytes;
}

// A small JPEG whose frame header claims 30000 x 30000 pixels.
void huge_jpeg(const std::filesystem::path& file) {
    QByteArray bytes = flat_jpeg(16, Qt::blue, false);
    const int frame = bytes.indexOf("\xff\xc0");
    if (frame < 0) {
        throw std::runtime_error("no baseline frame header");
    }
    qToBigEndian(quint16(30000), bytes.data() + frame + 5);
    qToBigEndian(quint16(30000), bytes.data() + frame + 7);
    write_bytes(file, bytes.toStdString());
}

void truncated_jpeg(const std::filesystem::path& file) {
    write_bytes(file, shipped_jpeg().substr(0, 5000));
}

// A baseline picture cut in its middle: its first rows decode, then the data ends.
void baseline_jpeg_cut_halfway(const std::filesystem::path& file) {
    write_noisy_jpeg(file, 640, 800);
    const std::string bytes = test_env::read_file(file);
    write_bytes(file, bytes.substr(0, bytes.size() / 2));
}

// Stray bytes before the end marker: the picture decodes, but only with a decoder warning.
void jpeg_with_stray_bytes(const std::filesystem::path& file) {
    std::string bytes = shipped_jpeg();
    bytes.insert(bytes.size() - 2, "stray");
    write_bytes(file, bytes);
}

// A flat progressive picture followed by 600 more scans of its first luma AC band, each a
// few bytes and each a whole pass over the picture's blocks for the decoder. Their successive
// approximation is set to 0, so that no repetition draws a decoder warning.
void endless_progressive_jpeg(const std::filesystem::path& file) {
    QByteArray bytes = flat_jpeg(256, Qt::darkCyan, true);
    // The scans in order: each starts at its SOS marker and runs to the next marker.
    const auto byte = [&bytes](int at) { return static_cast<uchar>(bytes.at(at)); };
    QByteArray band;
    for (int at = bytes.indexOf("\xff\xda"); at >= 0 && band.isEmpty();
         at = bytes.indexOf("\xff\xda", at + 2)) {
        const int header = qFromBigEndian<quint16>(bytes.constData() + at + 2);
        const int components = byte(at + 4);
        const int spectrum = at + 5 + 2 * components;  // Ss, Se, Ah/Al
        if (components == 1 && byte(spectrum) == 1 && (byte(spectrum + 2) & 0xF0) == 0) {
            int end = at + 2 + header;
            while (end + 1 < bytes.size() &&
                   !(byte(end) == 0xFF && byte(end + 1) != 0 && (byte(end + 1) & 0xF8) != 0xD0)) {
                ++end;
            }
            band = bytes.mid(at, end - at);
            band[spectrum - at + 2] = 0;
        }
    }
    if (band.isEmpty()) {
        throw std::runtime_error("no first luma AC scan");
    }
    bytes.insert(bytes.size() - 2, band.repeated(600));
    write_bytes(file, bytes.toStdString());
}

// A GIF of 35 bytes whose logical screen, on which the image library decodes it, is 20000 x 8
// pixels; its one frame, whose size the library reports beforehand, is 1 x 1.
void gif_wider_than_its_frame(const std::filesystem::path& file) {
    std::string bytes("GIF89a", 6);
    bytes += std::string("\x20\x4e\x08\x00\x80\x00\x00", 7);  // screen, a 2-colour table
    bytes += std::string("\x00\x00\x00\xff\xff\xff", 6);      // black, white
    bytes += std::string(",\0\0\0\0\x01\0\x01\0\0", 10);      // a 1 x 1 frame at 0, 0
    bytes += std::string("\x02\x02\x44\x01\x00;", 6);         // its pixel, the end
    write_bytes(file, bytes);
}

// An icon file whose directory gives its one image as 16 x 16 pixels while the PNG it holds is
// 20000 x 8: the image library reports the first size and decodes the second.
void icon_larger_than_its_directory(const std::filesystem::path& file) {
    QImage wide(20000, 8, QImage::Format_RGB32);
    wide.fill(Qt::white);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    wide.save(&buffer, "png");
    std::string bytes("\0\0\x01\0\x01\0", 6);             // an icon file of one image
    bytes += std::string("\x10\x10\0\0\x01\0\x20\0", 8);  // 16 x 16, 32 bits per pixel
    std::string size_and_offset(8, '\0');
    qToLittleEndian(quint32(png.size()), size_and_offset.data());
    qToLittleEndian(quint32(22), size_and_offset.data() + 4);
    write_bytes(file, bytes + size_and_offset + png.toStdString());
}

void truncated_png(const std::filesystem::path& file) {
    QImage image(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x * y) % 256));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    write_bytes(file, bytes.left(bytes.size() / 2).toStdString());
}

void fifo(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    if (mkfifo(file.c_str(), 0600) != 0) {
        throw std::runtime_error("mkfifo failed");
    }
}

void folder(const std::filesystem::path& file) {
    std::filesystem::create_directories(file);
}

void empty_file(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc);
}

void not_a_picture(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "<html>nada aqui</html>\n";
}

}  // namespace

const BadBackground BAD_BACKGROUNDS[] = {
    {"truncated JPEG", truncated_jpeg, "imagem danificada ou incompleta"},
    {"baseline JPEG cut halfway", baseline_jpeg_cut_halfway, "imagem danificada ou incompleta"},
    {"JPEG with stray bytes", jpeg_with_stray_bytes, "imagem danificada ou incompleta"},
    {"progressive JPEG with endless scans", endless_progressive_jpeg,
     "imagem danificada ou incompleta (mais de 500 varreduras)"},
    {"GIF wider than its frame", gif_wider_than_its_frame,
     "imagem grande demais: 20000 x 8 pixels"},
    {"icon larger than its directory", icon_larger_than_its_directory,
     "formato de imagem não suportado (ico)"},
    {"truncated PNG", truncated_png, "imagem ilegível"},
    {"huge PNG", huge_png, "imagem grande demais: 30000 x 30000 pixels"},
    {"huge JPEG", huge_jpeg, "imagem grande demais: 30000 x 30000 pixels"},
    {"FIFO", fifo, "não é um arquivo comum"},
    {"folder", folder, "não é um arquivo comum"},
    {"empty file", empty_file, "o arquivo está vazio"},
    {"not a picture", not_a_picture, "o arquivo não é uma imagem em formato conhecido"},
};
const std::size_t BAD_BACKGROUND_COUNT = std::size(BAD_BACKGROUNDS);

std::optional<std::string> desktop_value(const std::string& name) {
    auto key =
        platform::registry::Key::open("Control Panel\\Desktop", platform::registry::Access::Read);
    return key.ok() ? key.read_string(name) : std::nullopt;
}

void set_desktop_value(const std::string& name, const std::string& value) {
    auto key =
        platform::registry::Key::open("Control Panel\\Desktop", platform::registry::Access::Write);
    if (!key.ok() || key.set_string(name, value) != platform::registry::Status::Ok) {
        throw std::runtime_error("could not set " + name);
    }
}

Difference difference(const QImage& a, const QImage& b, int top, int bottom) {
    const QImage left = a.convertToFormat(QImage::Format_ARGB32);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32);
    Difference d;
    d.left = left.width();
    d.top = left.height();
    if (bottom < 0) {
        bottom = left.height() - 1;
    }
    for (int y = std::max(0, top); y <= std::min(bottom, left.height() - 1); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(left.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(right.constScanLine(y));
        for (int x = 0; x < left.width(); ++x) {
            if (p[x] != q[x]) {
                ++d.count;
                d.left = std::min(d.left, x);
                d.right = std::max(d.right, x);
                d.top = std::min(d.top, y);
                d.bottom = std::max(d.bottom, y);
            }
        }
    }
    return d;
}

}  // namespace wallpaper_test
