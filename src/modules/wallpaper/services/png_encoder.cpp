#include "modules/wallpaper/services/png_encoder.h"

#include "modules/wallpaper/services/parallel.h"
#include "modules/wallpaper/services/row_gate.h"
#include "platform/processors.h"

#include <zlib.h>

#include <QBuffer>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

namespace wallpaper {
namespace {

constexpr int kWindow = 32768;
constexpr int kStripRows = 64;

// The picture's rows as the encoder reads them, in place.
struct Layout {
    const uchar* bits = nullptr;
    qsizetype bytes_per_line = 0;
    int width = 0, height = 0;
    bool rgb32 = false;  // 32-bit pixels, converted to R, G, B bytes row by row
    int channels = 3;
    std::uint8_t colour_type = 2;
    size_t stride = 0;  // PNG bytes per row, without the filter byte
};

// `image` is in a format whose rows convert to PNG samples directly.
Layout layout_of(const QImage& image) {
    Layout layout;
    layout.bits = image.constBits();
    layout.bytes_per_line = image.bytesPerLine();
    layout.width = image.width();
    layout.height = image.height();
    layout.rgb32 = image.format() == QImage::Format_RGB32;
    if (image.format() == QImage::Format_Grayscale8) {
        layout.channels = 1;
        layout.colour_type = 0;
    } else if (image.format() == QImage::Format_RGBA8888) {
        layout.channels = 4;
        layout.colour_type = 6;
    }
    layout.stride = static_cast<size_t>(layout.width) * layout.channels;
    return layout;
}

// The image in a format whose rows convert to PNG samples directly.
QImage prepare(const QImage& source) {
    if (source.format() == QImage::Format_Grayscale8 || source.format() == QImage::Format_RGB32 ||
        source.format() == QImage::Format_RGB888) {
        return source;
    }
    return source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_RGBA8888
                                                           : QImage::Format_RGB32);
}

// One row of PNG samples (R, G, B[, A] or grey bytes): the image's own row when it holds them
// already, else converted into `buffer`.
const std::uint8_t* samples(const Layout& layout, int y, std::uint8_t* buffer) {
    const uchar* line = layout.bits + layout.bytes_per_line * y;
    if (!layout.rgb32) {
        return line;
    }
    const auto* pixels = reinterpret_cast<const QRgb*>(line);
    std::uint8_t* out = buffer;
    for (int x = 0; x < layout.width; ++x) {
        const QRgb p = pixels[x];
        out[0] = static_cast<std::uint8_t>(qRed(p));
        out[1] = static_cast<std::uint8_t>(qGreen(p));
        out[2] = static_cast<std::uint8_t>(qBlue(p));
        out += 3;
    }
    return buffer;
}

// The rows of a strip in order, each with the row above it (zeros above the first).
class RowWalk {
public:
    RowWalk(const Layout& layout, size_t stride)
        : layout_(layout), zeros_(stride, 0), a_(stride), b_(stride), prior_(zeros_.data()) {}

    // Row `y`; the one before becomes its prior.
    const std::uint8_t* next(int y) {
        prior_ = row_;
        row_ = samples(layout_, y, spare_ ? a_.data() : b_.data());
        spare_ = !spare_;  // the next conversion never overwrites this row
        if (!prior_) {
            prior_ = zeros_.data();
        }
        return row_;
    }
    const std::uint8_t* prior() const { return prior_; }

private:
    const Layout& layout_;
    std::vector<std::uint8_t> zeros_, a_, b_;
    const std::uint8_t* prior_;
    const std::uint8_t* row_ = nullptr;
    bool spare_ = true;
};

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

// The row filter the options ask for, into `out` (filter byte first).
void filter_row(const PngOptions& options, const Layout& layout, const std::uint8_t* row,
                const std::uint8_t* prior, std::uint8_t* out, std::vector<std::uint8_t>& scratch) {
    if (options.filter == PngFilter::Adaptive) {
        adaptive_filter(row, prior, layout.stride, layout.channels, out, scratch);
    } else {
        apply_filter(options.filter, row, prior, layout.stride, layout.channels, out);
    }
}

// Output of a deflate stream, grown as needed; its pages are only touched as they are written.
class Output {
public:
    explicit Output(size_t capacity) : data_(new std::uint8_t[capacity]), capacity_(capacity) {}
    void point(z_stream& stream) {
        if (stream.avail_out == 0 && stream.next_out == data_.get() + capacity_) {
            std::unique_ptr<std::uint8_t[]> larger(new std::uint8_t[2 * capacity_]);
            std::memcpy(larger.get(), data_.get(), capacity_);
            data_ = std::move(larger);
            stream.next_out = data_.get() + capacity_;
            stream.avail_out = static_cast<uInt>(capacity_);
            capacity_ *= 2;
        }
    }
    void start(z_stream& stream) {
        stream.next_out = data_.get();
        stream.avail_out = static_cast<uInt>(capacity_);
    }
    size_t size(const z_stream& stream) const {
        return static_cast<size_t>(stream.next_out - data_.get());
    }
    const std::uint8_t* data() const { return data_.get(); }

private:
    std::unique_ptr<std::uint8_t[]> data_;
    size_t capacity_;
};

struct Strip {
    int first_row = 0;
    int rows = 0;
    std::unique_ptr<Output> deflated;
    size_t deflated_size = 0;
    uLong adler = 1;
    uLong crc = 0;
    size_t raw_size = 0;
};

class Deflater {
public:
    Deflater(int level, bool runs_only) {
        if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8,
                         runs_only ? Z_RLE : Z_DEFAULT_STRATEGY) != Z_OK) {
            throw std::bad_alloc();
        }
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    ~Deflater() { deflateEnd(&stream); }

    // Ready for a new stream with the same settings and the memory it already has.
    void reset() { deflateReset(&stream); }

    // Feeds `size` bytes; with Z_SYNC_FLUSH or Z_FINISH also ends the piece.
    void feed(const std::uint8_t* data, size_t size, int flush, Output& out) {
        stream.next_in = const_cast<Bytef*>(data);
        stream.avail_in = static_cast<uInt>(size);
        for (;;) {
            out.point(stream);
            const int result = deflate(&stream, flush);
            if (result == Z_STREAM_ERROR) {
                throw std::runtime_error("deflate");
            }
            const bool room_left = stream.avail_out != 0;
            if (flush == Z_FINISH ? result == Z_STREAM_END
                                  : stream.avail_in == 0 && (flush == Z_NO_FLUSH || room_left)) {
                return;
            }
        }
    }

    z_stream stream{};
};

// Rows of the picture per call into deflate: a few rows stay in the cache between the filter and
// the compressor.
constexpr int kChunkRows = 8;

// Rows above a strip that prime its dictionary: the whole deflate window, or with the run-length
// strategy one row, since its matches only ever repeat the byte just before.
int window_rows(size_t row_bytes, bool runs_only) {
    return runs_only ? 1 : static_cast<int>(kWindow / row_bytes) + 1;
}

// Primes the deflater with the rows just above the strip `first_row` begins, filtered again
// here: the end of the stream before the strip. Leaves `rows` on the row above the strip; false
// when the gate fails.
bool prime_with_rows_above(const Layout& layout, const PngOptions& options, int first_row,
                           RowGate& gate, RowWalk& rows, Deflater& deflater,
                           std::vector<std::uint8_t>& scratch) {
    const size_t row_bytes = layout.stride + 1;
    const int count = std::min(first_row, window_rows(row_bytes, options.runs_only));
    const int from = first_row - count;
    if (!gate.wait_final(std::max(0, from - 1), first_row)) {
        return false;
    }
    std::vector<std::uint8_t> window(row_bytes * static_cast<size_t>(count));
    if (from > 0) {
        rows.next(from - 1);
    }
    for (int y = from; y < first_row; ++y) {
        const std::uint8_t* row = rows.next(y);
        filter_row(options, layout, row, rows.prior(),
                   window.data() + row_bytes * static_cast<size_t>(y - from), scratch);
    }
    const size_t dictionary = std::min<size_t>(window.size(), kWindow);
    deflateSetDictionary(&deflater.stream, window.data() + window.size() - dictionary,
                         static_cast<uInt>(dictionary));
    return true;
}

// One strip: its rows filtered and deflated in one pass, primed with the filtered window that
// precedes it in the stream and ending on a byte boundary (sync flush), so that the strips join
// into one stream. Each row is read once the gate says it is final; false when the gate fails or
// `stop` is set first.
bool deflate_strip(const Layout& layout, const PngOptions& options, bool last, RowGate& gate,
                   const std::atomic<bool>& stop, Deflater& deflater, Strip& strip) {
    const size_t stride = layout.stride, row_bytes = stride + 1;
    std::vector<std::uint8_t> scratch;
    RowWalk rows(layout, stride);
    deflater.reset();
    if (strip.first_row > 0 &&
        !prime_with_rows_above(layout, options, strip.first_row, gate, rows, deflater, scratch)) {
        return false;
    }
    strip.raw_size = row_bytes * static_cast<size_t>(strip.rows);
    strip.deflated = std::make_unique<Output>(
        deflateBound(&deflater.stream, static_cast<uLong>(strip.raw_size)) + 64);
    strip.deflated->start(deflater.stream);
    std::vector<std::uint8_t> chunk(row_bytes * kChunkRows);
    const int end = strip.first_row + strip.rows;
    for (int y = strip.first_row; y < end; y += kChunkRows) {
        const int count = std::min(kChunkRows, end - y);
        if (stop.load(std::memory_order_relaxed) || !gate.wait_final(y, y + count)) {
            return false;
        }
        for (int r = 0; r < count; ++r) {
            const std::uint8_t* row = rows.next(y + r);
            filter_row(options, layout, row, rows.prior(),
                       chunk.data() + row_bytes * static_cast<size_t>(r), scratch);
        }
        const size_t size = row_bytes * static_cast<size_t>(count);
        strip.adler = adler32(strip.adler, chunk.data(), static_cast<uInt>(size));
        const int flush = y + count < end ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
        deflater.feed(chunk.data(), size, flush, *strip.deflated);
    }
    strip.deflated_size = strip.deflated->size(deflater.stream);
    strip.crc = crc32(0, strip.deflated->data(), static_cast<uInt>(strip.deflated_size));
    return true;
}

// Rows per strip: short enough that the threads share the work and keep up with a decoder that
// gives rows top to bottom, long enough that the restart of each strip costs little (at least
// eight deflate windows of bytes).
int strip_rows(size_t row_bytes) {
    return std::max<int>(kStripRows, static_cast<int>(8 * kWindow / row_bytes) + 1);
}

bool put(QIODevice& out, const void* data, qint64 size) {
    return out.write(static_cast<const char*>(data), size) == size;
}

bool put_u32(QIODevice& out, std::uint32_t value) {
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    return put(out, bytes, 4);
}

bool put_chunk(QIODevice& out, const char* type, const QByteArray& data) {
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.constData()),
                static_cast<uInt>(data.size()));
    return put_u32(out, static_cast<std::uint32_t>(data.size())) && put(out, type, 4) &&
           put(out, data.constData(), data.size()) && put_u32(out, static_cast<std::uint32_t>(crc));
}

// The IHDR chunk's data.
QByteArray header_data(const Layout& layout) {
    QByteArray header;
    header.reserve(13);
    for (std::uint32_t side : {std::uint32_t(layout.width), std::uint32_t(layout.height)}) {
        header.append(char(side >> 24)).append(char(side >> 16)).append(char(side >> 8));
        header.append(char(side));
    }
    header.append(char(8));  // bits per sample
    header.append(char(layout.colour_type));
    header.append(char(0));  // deflate
    header.append(char(0));  // adaptive filtering
    header.append(char(0));  // no interlace
    return header;
}

}  // namespace

struct PngDeflation::State {
    Layout layout;
    PngOptions options;
    int level = 1;
    RowGate& gate;
    std::vector<Strip> strips;
    int window_rows = 0;
    std::mutex mutex;  // guards the claims and the failure
    std::vector<bool> claimed;
    std::exception_ptr failure;
    std::atomic<bool> stop{false};
    std::atomic<int> done{0};

    State(const QImage& image, RowGate& gate, const PngOptions& options)
        : layout(layout_of(image)),
          options(options),
          level(std::clamp(options.level, 0, 9)),
          gate(gate) {
        const size_t row_bytes = layout.stride + 1;
        window_rows = ::wallpaper::window_rows(row_bytes, options.runs_only);
        const int rows = strip_rows(row_bytes);
        for (int first = 0; first < layout.height; first += rows) {
            Strip strip;
            strip.first_row = first;
            strip.rows = std::min(rows, layout.height - first);
            strips.push_back(std::move(strip));
        }
        claimed.assign(strips.size(), false);
    }

    // The first strip nobody took whose rows are not held back, else (unless `unheld_only`) the
    // first nobody took; -1 when there is none.
    int claim(bool unheld_only) {
        std::lock_guard<std::mutex> lock(mutex);
        int first_free = -1;
        for (size_t i = 0; i < strips.size(); ++i) {
            if (claimed[i]) {
                continue;
            }
            const Strip& strip = strips[i];
            if (!gate.is_held(strip.first_row - window_rows - 1, strip.first_row + strip.rows)) {
                first_free = static_cast<int>(i);
                break;
            }
            if (first_free < 0 && !unheld_only) {
                first_free = static_cast<int>(i);
            }
        }
        if (first_free >= 0) {
            claimed[static_cast<size_t>(first_free)] = true;
        }
        return first_free;
    }
};

PngDeflation::PngDeflation(const QImage& image, RowGate& gate, const PngOptions& options)
    : state_(std::make_unique<State>(image, gate, options)) {}

PngDeflation::~PngDeflation() = default;

int PngDeflation::strips() const {
    return static_cast<int>(state_->strips.size());
}

void PngDeflation::deflate_strips() noexcept {
    deflate(false, [] { return true; });
}

void PngDeflation::deflate_unheld_strips_while(const std::function<bool()>& go_on) noexcept {
    deflate(true, go_on);
}

void PngDeflation::deflate(bool unheld_only, const std::function<bool()>& go_on) noexcept {
    State& s = *state_;
    try {
        std::optional<Deflater> deflater;  // one stream a thread, made when it takes a strip
        while (!s.stop && go_on()) {
            const int index = s.claim(unheld_only);
            if (index < 0) {
                return;
            }
            if (!deflater) {
                deflater.emplace(s.level, s.options.runs_only);
            }
            const bool last = static_cast<size_t>(index) + 1 == s.strips.size();
            if (!deflate_strip(s.layout, s.options, last, s.gate, s.stop, *deflater,
                               s.strips[static_cast<size_t>(index)])) {
                return;
            }
            ++s.done;
        }
    } catch (...) {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.failure) {
            s.failure = std::current_exception();
        }
        s.stop = true;
    }
}

bool PngDeflation::write(QIODevice& out, const QList<QPair<QByteArray, QByteArray>>& text) const {
    const State& s = *state_;
    if (s.failure) {
        std::rethrow_exception(s.failure);
    }
    if (s.layout.height == 0 || s.done != static_cast<int>(s.strips.size())) {
        return false;
    }
    size_t deflated_size = 0;
    uLong adler = 1;
    for (const Strip& strip : s.strips) {
        deflated_size += strip.deflated_size;
        adler = adler32_combine(adler, strip.adler, static_cast<z_off_t>(strip.raw_size));
    }
    const size_t data_size = 2 + deflated_size + 4;
    if (data_size > 0x7fffffffu) {
        return false;
    }
    const int level = s.level;
    const char zlib_header[2] = {0x78, static_cast<char>(level <= 1   ? 0x01
                                                         : level < 6  ? 0x5E
                                                         : level == 6 ? 0x9C
                                                                      : 0xDA)};
    char trailer[4];
    qToBigEndian(static_cast<std::uint32_t>(adler), trailer);

    bool ok = put(out, "\x89PNG\r\n\x1a\n", 8) && put_chunk(out, "IHDR", header_data(s.layout));
    for (const auto& [keyword, value] : text) {
        ok = ok && put_chunk(out, "tEXt", keyword + '\0' + value);
    }

    uLong crc = crc32(0, reinterpret_cast<const Bytef*>("IDAT"), 4);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(zlib_header), 2);
    ok = ok && put_u32(out, static_cast<std::uint32_t>(data_size)) && put(out, "IDAT", 4) &&
         put(out, zlib_header, 2);
    for (const Strip& strip : s.strips) {
        ok = ok && put(out, strip.deflated->data(), static_cast<qint64>(strip.deflated_size));
        crc = crc32_combine(crc, strip.crc, static_cast<z_off_t>(strip.deflated_size));
    }
    crc = crc32(crc, reinterpret_cast<const Bytef*>(trailer), 4);
    return ok && put(out, trailer, 4) && put_u32(out, static_cast<std::uint32_t>(crc)) &&
           put_chunk(out, "IEND", QByteArray());
}

int png_threads(const PngOptions& options) {
    return options.threads > 0 ? options.threads : platform::processors::usable();
}

bool write_png(const QImage& source, QIODevice& out, const PngOptions& options) {
    if (source.isNull()) {
        return false;
    }
    const QImage image = prepare(source);
    RowGate complete(image.height());
    PngDeflation deflation(image, complete, options);
    const int threads = std::clamp(png_threads(options), 1, deflation.strips());
    run_parallel(static_cast<size_t>(threads), [&](size_t) { deflation.deflate_strips(); });
    return deflation.write(out, options.text);
}

QByteArray encode_png(const QImage& image, const PngOptions& options) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!write_png(image, buffer, options)) {
        return {};
    }
    return png;
}

}  // namespace wallpaper
