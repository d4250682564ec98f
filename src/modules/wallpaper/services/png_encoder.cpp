#include "modules/wallpaper/services/png_encoder.h"

#include "modules/wallpaper/services/parallel.h"
#include "platform/processors.h"

#include <zlib.h>

#include <QtEndian>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

namespace wallpaper {
namespace {

constexpr int kWindow = 32768;

struct Layout {
    QImage image;  // in a format whose rows convert to PNG samples directly
    int channels = 3;
    std::uint8_t colour_type = 2;
    size_t stride = 0;  // PNG bytes per row, without the filter byte
};

Layout prepare(const QImage& source) {
    Layout layout;
    if (source.format() == QImage::Format_Grayscale8) {
        layout.image = source;
        layout.channels = 1;
        layout.colour_type = 0;
    } else if (source.hasAlphaChannel()) {
        layout.image = source.convertToFormat(QImage::Format_RGBA8888);
        layout.channels = 4;
        layout.colour_type = 6;
    } else if (source.format() == QImage::Format_RGB32 ||
               source.format() == QImage::Format_RGB888) {
        layout.image = source;
    } else {
        layout.image = source.convertToFormat(QImage::Format_RGB32);
    }
    layout.stride = static_cast<size_t>(layout.image.width()) * layout.channels;
    return layout;
}

// One row of PNG samples (R, G, B[, A] or grey bytes).
void samples(const Layout& layout, int y, std::uint8_t* out) {
    const uchar* line = layout.image.constScanLine(y);
    if (layout.image.format() == QImage::Format_RGB32) {
        const auto* pixels = reinterpret_cast<const QRgb*>(line);
        for (int x = 0, w = layout.image.width(); x < w; ++x) {
            const QRgb p = pixels[x];
            out[0] = static_cast<std::uint8_t>(qRed(p));
            out[1] = static_cast<std::uint8_t>(qGreen(p));
            out[2] = static_cast<std::uint8_t>(qBlue(p));
            out += 3;
        }
    } else {
        std::memcpy(out, line, layout.stride);
    }
}

std::uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) {
        return static_cast<std::uint8_t>(a);
    }
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

void apply_filter(PngFilter filter, const std::uint8_t* row, const std::uint8_t* prior,
                  size_t stride, int bpp, std::uint8_t* out) {
    out[0] = static_cast<std::uint8_t>(filter);
    std::uint8_t* dst = out + 1;
    switch (filter) {
        case PngFilter::None:
            std::memcpy(dst, row, stride);
            break;
        case PngFilter::Sub:
            for (size_t i = 0; i < stride; ++i) {
                dst[i] = static_cast<std::uint8_t>(row[i] - (i >= size_t(bpp) ? row[i - bpp] : 0));
            }
            break;
        case PngFilter::Up:
            for (size_t i = 0; i < stride; ++i) {
                dst[i] = static_cast<std::uint8_t>(row[i] - prior[i]);
            }
            break;
        case PngFilter::Average:
            for (size_t i = 0; i < stride; ++i) {
                const int left = i >= size_t(bpp) ? row[i - bpp] : 0;
                dst[i] = static_cast<std::uint8_t>(row[i] - ((left + prior[i]) >> 1));
            }
            break;
        case PngFilter::Paeth:
        case PngFilter::Adaptive:
            for (size_t i = 0; i < stride; ++i) {
                const bool has_left = i >= size_t(bpp);
                dst[i] =
                    static_cast<std::uint8_t>(row[i] - paeth(has_left ? row[i - bpp] : 0, prior[i],
                                                             has_left ? prior[i - bpp] : 0));
            }
            break;
    }
}

// The usual heuristic: the filter whose output has the smallest sum of signed magnitudes.
void adaptive_filter(const std::uint8_t* row, const std::uint8_t* prior, size_t stride, int bpp,
                     std::uint8_t* out, std::vector<std::uint8_t>& scratch) {
    scratch.resize(stride + 1);
    unsigned long best = ~0ul;
    for (PngFilter filter :
         {PngFilter::None, PngFilter::Sub, PngFilter::Up, PngFilter::Average, PngFilter::Paeth}) {
        apply_filter(filter, row, prior, stride, bpp, scratch.data());
        unsigned long sum = 0;
        for (size_t i = 1; i <= stride; ++i) {
            sum += static_cast<unsigned long>(std::abs(static_cast<std::int8_t>(scratch[i])));
        }
        if (sum < best) {
            best = sum;
            std::memcpy(out, scratch.data(), stride + 1);
        }
    }
}

struct Strip {
    int first_row = 0;
    int rows = 0;
    std::vector<std::uint8_t> deflated;
    uLong adler = 1;
    uLong crc = 0;
    size_t raw_size = 0;
    bool failed = false;
};

void put_u32(QByteArray& out, std::uint32_t value) {
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    out.append(bytes, 4);
}

void put_chunk(QByteArray& out, const char* type, const QByteArray& data) {
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    const int start = out.size();
    out.append(type, 4);
    out.append(data);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.constData() + start),
                            static_cast<uInt>(out.size() - start));
    put_u32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

QByteArray encode_png(const QImage& source, const PngOptions& options) {
    if (source.isNull()) {
        return {};
    }
    const Layout layout = prepare(source);
    const int width = layout.image.width();
    const int height = layout.image.height();
    const size_t row_bytes = layout.stride + 1;
    const int level = std::clamp(options.level, 0, 9);

    int threads = options.threads > 0 ? options.threads : platform::processors::usable();
    // A strip shorter than the deflate window gains nothing from running on its own.
    const int min_rows = std::max<int>(16, static_cast<int>(2 * kWindow / row_bytes) + 1);
    threads = std::clamp(height / min_rows, 1, threads);

    std::vector<Strip> strips(static_cast<size_t>(threads));
    for (int i = 0; i < threads; ++i) {
        strips[i].first_row = static_cast<int>(static_cast<long long>(height) * i / threads);
        const int end = static_cast<int>(static_cast<long long>(height) * (i + 1) / threads);
        strips[i].rows = end - strips[i].first_row;
    }

    // Stage 1: filtered rows of the whole picture, each strip filling its own part.
    std::vector<std::uint8_t> filtered(row_bytes * static_cast<size_t>(height));
    run_parallel(strips.size(), [&](size_t index) {
        const Strip& strip = strips[index];
        std::vector<std::uint8_t> prior(layout.stride, 0), row(layout.stride), scratch;
        if (strip.first_row > 0) {
            samples(layout, strip.first_row - 1, prior.data());
        }
        for (int y = strip.first_row; y < strip.first_row + strip.rows; ++y) {
            samples(layout, y, row.data());
            std::uint8_t* out = filtered.data() + row_bytes * static_cast<size_t>(y);
            if (options.filter == PngFilter::Adaptive) {
                adaptive_filter(row.data(), prior.data(), layout.stride, layout.channels, out,
                                scratch);
            } else {
                apply_filter(options.filter, row.data(), prior.data(), layout.stride,
                             layout.channels, out);
            }
            std::swap(prior, row);
        }
    });

    // Stage 2: each strip deflated on its own, primed with the window that precedes it, ending
    // on a byte boundary (sync flush) so the pieces join into one stream.
    run_parallel(strips.size(), [&](size_t index) {
        Strip& strip = strips[index];
        const size_t begin = row_bytes * static_cast<size_t>(strip.first_row);
        const size_t size = row_bytes * static_cast<size_t>(strip.rows);
        const bool last = index + 1 == strips.size();
        z_stream stream{};
        if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8,
                         options.runs_only ? Z_RLE : Z_DEFAULT_STRATEGY) != Z_OK) {
            strip.failed = true;
            return;
        }
        if (begin > 0) {
            const size_t dictionary = std::min<size_t>(begin, kWindow);
            deflateSetDictionary(&stream, filtered.data() + begin - dictionary,
                                 static_cast<uInt>(dictionary));
        }
        strip.deflated.resize(deflateBound(&stream, static_cast<uLong>(size)) + 64);
        stream.next_in = filtered.data() + begin;
        stream.avail_in = static_cast<uInt>(size);
        size_t produced = 0;
        int result = Z_OK;
        do {
            if (produced == strip.deflated.size()) {
                strip.deflated.resize(strip.deflated.size() * 2);
            }
            stream.next_out = strip.deflated.data() + produced;
            stream.avail_out = static_cast<uInt>(strip.deflated.size() - produced);
            result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
            produced = strip.deflated.size() - stream.avail_out;
        } while (last ? result == Z_OK : (result == Z_OK && stream.avail_out == 0));
        deflateEnd(&stream);
        const bool flushed = last ? result == Z_STREAM_END
                                  : (result == Z_OK || (result == Z_BUF_ERROR && !stream.avail_in));
        if (!flushed) {
            strip.failed = true;
            return;
        }
        strip.deflated.resize(produced);
        strip.raw_size = size;
        strip.adler = adler32(1, filtered.data() + begin, static_cast<uInt>(size));
        strip.crc = crc32(0, strip.deflated.data(), static_cast<uInt>(produced));
    });
    for (const Strip& strip : strips) {
        if (strip.failed) {
            return {};
        }
    }

    QByteArray png;
    png.append("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    put_u32(header, static_cast<std::uint32_t>(width));
    put_u32(header, static_cast<std::uint32_t>(height));
    header.append(char(8));  // bits per sample
    header.append(char(layout.colour_type));
    header.append(char(0));  // deflate
    header.append(char(0));  // adaptive filtering
    header.append(char(0));  // no interlace
    put_chunk(png, "IHDR", header);
    for (const auto& [keyword, text] : options.text) {
        put_chunk(png, "tEXt", keyword + '\0' + text);
    }

    size_t deflated_size = 0;
    uLong adler = 1;
    for (const Strip& strip : strips) {
        deflated_size += strip.deflated.size();
        adler = adler32_combine(adler, strip.adler, static_cast<z_off_t>(strip.raw_size));
    }
    const char zlib_header[2] = {0x78, static_cast<char>(level <= 1   ? 0x01
                                                         : level < 6  ? 0x5E
                                                         : level == 6 ? 0x9C
                                                                      : 0xDA)};
    char trailer[4];
    qToBigEndian(static_cast<std::uint32_t>(adler), trailer);
    const size_t data_size = 2 + deflated_size + 4;
    if (data_size > 0x7fffffffu) {
        return {};
    }

    put_u32(png, static_cast<std::uint32_t>(data_size));
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>("IDAT"), 4);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(zlib_header), 2);
    png.reserve(png.size() + static_cast<int>(data_size) + 24);
    png.append("IDAT", 4);
    png.append(zlib_header, 2);
    for (const Strip& strip : strips) {
        png.append(reinterpret_cast<const char*>(strip.deflated.data()),
                   static_cast<int>(strip.deflated.size()));
        crc = crc32_combine(crc, strip.crc, static_cast<z_off_t>(strip.deflated.size()));
    }
    png.append(trailer, 4);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(trailer), 4);
    put_u32(png, static_cast<std::uint32_t>(crc));
    put_chunk(png, "IEND", QByteArray());
    return png;
}

}  // namespace wallpaper
