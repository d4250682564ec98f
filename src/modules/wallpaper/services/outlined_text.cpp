/*
 * Renders lines of text from one font file and blends them, outlined in black, into an image's
 * rows. Loading opens the font and fixes its size and hinting; a line is then laid out glyph by
 * glyph from rendered bitmaps, and measuring and drawing both walk that same layout, so their
 * positions agree. Bitmaps and layouts are cached in mutable members that const methods fill
 * without a lock, so one font object serves one thread at a time.
 */
#include "modules/wallpaper/services/outlined_text.h"

#include "platform/font_hinting.h"
#include "platform/regular_file.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <filesystem>
#include <string>

namespace wallpaper {
namespace {

// Larger than any font a workstation carries (Windows' biggest, the CJK families, stay below).
constexpr std::uint64_t MAX_FONT_FILE_BYTES = 64ull << 20;

const QRgb BLACK = qRgb(0, 0, 0);

// Adding 127 before the division rounds to the nearest value: black over 100 at coverage 100 gives
// 15627 / 255 = 61, where plain truncation would give 60. Coverage 0 returns `beneath` and 255
// returns `over` exactly.
std::uint8_t mix(int beneath, int over, int coverage) {
    return static_cast<std::uint8_t>((over * coverage + beneath * (255 - coverage) + 127) / 255);
}

}  // namespace

// Owns the FreeType objects together with the file bytes behind them. The face goes before the
// library, because closing the library also frees its faces; `bytes` goes last, after the
// destructor's body. The null checks let load() drop a half-opened set.
struct OutlinedTextFont::Handles {
    ~Handles() {
        if (face) {
            FT_Done_Face(face);
        }
        if (library) {
            FT_Done_FreeType(library);
        }
    }
    std::string bytes;  // the face reads from these for as long as it lives
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_Int32 load_flags = FT_LOAD_DEFAULT;
    FT_Render_Mode render_mode = FT_RENDER_MODE_NORMAL;
};

std::unique_ptr<OutlinedTextFont> OutlinedTextFont::load(const QString& file, int pixel_size) {
    auto handles = std::make_unique<Handles>();
    // Read here rather than by FreeType: any file name the system allows, and only a regular file.
    auto bytes = platform::regular_file::read(std::filesystem::u8path(file.toStdString()),
                                              MAX_FONT_FILE_BYTES,
                                              platform::regular_file::Larger::Refuse, nullptr);
    if (!bytes || FT_Init_FreeType(&handles->library) != 0) {
        return nullptr;
    }
    // The bytes must reach their final place before the face is opened: FreeType keeps pointing
    // into this buffer, so it must not be moved or changed afterwards.
    handles->bytes = std::move(*bytes);
    // Opens the file's first face. Without a Unicode character map the later lookups by code point
    // would have no meaning, so such a font is refused. A width of 0 means "same as the height",
    // and the lower bound of 1 keeps a negative size from turning into a huge unsigned one.
    if (FT_New_Memory_Face(handles->library,
                           reinterpret_cast<const FT_Byte*>(handles->bytes.data()),
                           static_cast<FT_Long>(handles->bytes.size()), 0, &handles->face) != 0 ||
        !FT_IS_SCALABLE(handles->face) ||
        FT_Select_Charmap(handles->face, FT_ENCODING_UNICODE) != 0 ||
        FT_Set_Pixel_Sizes(handles->face, 0, static_cast<FT_UInt>(std::max(1, pixel_size))) != 0) {
        return nullptr;
    }
    // The glyph fitting that the system's own font engine gives text in pictures.
    const bool full = platform::font_hinting::unscaled() == platform::font_hinting::Hinting::full;
    // Bitmaps embedded in the font are ignored, so glyphs come from the outlines. The hinting
    // target here and the render mode below must stay a matching pair.
    handles->load_flags = FT_LOAD_NO_BITMAP | (full ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_LIGHT);
    handles->render_mode = full ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_LIGHT;
    return std::unique_ptr<OutlinedTextFont>(new OutlinedTextFont(std::move(handles)));
}

OutlinedTextFont::OutlinedTextFont(std::unique_ptr<Handles> handles)
    : handles_(std::move(handles)) {}

OutlinedTextFont::~OutlinedTextFont() = default;

// Works on whole code points, so a surrogate pair counts as one character. Glyph index 0 is the
// font's missing-glyph picture; empty text counts as covered.
bool OutlinedTextFont::covers(const QString& text) const {
    const QVector<uint> characters = text.toUcs4();
    return std::all_of(characters.begin(), characters.end(), [this](uint character) {
        return FT_Get_Char_Index(handles_->face, character) != 0;
    });
}

bool OutlinedTextFont::needs_shaping(const QString& text) {
    const QVector<uint> characters = text.toUcs4();
    return std::any_of(characters.begin(), characters.end(), [](uint character) {
        switch (QChar::category(character)) {
            case QChar::Mark_NonSpacing:
            case QChar::Mark_SpacingCombining:
            case QChar::Mark_Enclosing:
            case QChar::Other_Format:
                return true;
            default:
                break;
        }
        const QChar::Direction direction = QChar::direction(character);
        return direction == QChar::DirR || direction == QChar::DirAL;
    });
}

int OutlinedTextFont::ascent() const {
    // Rounds 26.6 fixed point up to whole pixels: 1000 (15.625 pixels) becomes 16.
    return static_cast<int>((handles_->face->size->metrics.ascender + 63) >> 6);
}

// Renders a glyph once and keeps the result, failures included: those stay with `ok` false and are
// not tried again. Map entries do not move when others are added, which layout() relies on when it
// stores pointers to the bitmaps.
const OutlinedTextFont::Rendered& OutlinedTextFont::rendered(unsigned glyph_index) const {
    auto found = rendered_.find(glyph_index);
    if (found != rendered_.end()) {
        return found->second;
    }
    Rendered& result = rendered_[glyph_index];
    FT_Face face = handles_->face;
    if (FT_Load_Glyph(face, glyph_index, handles_->load_flags) != 0 ||
        FT_Render_Glyph(face->glyph, handles_->render_mode) != 0) {
        return result;
    }
    const FT_GlyphSlot slot = face->glyph;
    result.ok = true;
    result.left = slot->bitmap_left;
    // FreeType measures upwards from the baseline while picture rows count downwards, so a glyph
    // starting 14 pixels above the baseline gets -14.
    result.top = -slot->bitmap_top;
    result.advance = slot->advance.x;
    result.lsb_delta = slot->lsb_delta;
    result.rsb_delta = slot->rsb_delta;
    const FT_Bitmap& bitmap = slot->bitmap;
    // A glyph without pixels, such as a space, stays `ok` with empty coverage, so its advance
    // still moves the pen.
    if (bitmap.width > 0 && bitmap.rows > 0 && bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
        Bitmap& kept = result.bitmap;
        kept.width = static_cast<int>(bitmap.width);
        kept.rows = static_cast<int>(bitmap.rows);
        kept.coverage.resize(static_cast<size_t>(kept.width) * kept.rows);
        for (int y = 0; y < kept.rows; ++y) {
            // With a negative pitch the top row lies last in memory: for 3 rows and a pitch of -8,
            // row 0 starts at byte 16 and row 2 at byte 0.
            const unsigned char* row = bitmap.pitch >= 0
                                           ? bitmap.buffer + y * bitmap.pitch
                                           : bitmap.buffer + (y - kept.rows + 1) * bitmap.pitch;
            // The pixels are copied because the next loaded glyph reuses the slot. Copying row by
            // row also drops any padding, leaving rows exactly `width` bytes apart.
            std::copy(row, row + kept.width,
                      kept.coverage.begin() + static_cast<std::ptrdiff_t>(y) * kept.width);
        }
    }
    return result;
}

const std::vector<OutlinedTextFont::Glyph>& OutlinedTextFont::layout(const QString& line) const {
    const auto found = layouts_.find(line);
    if (found != layouts_.end()) {
        return found->second;
    }
    FT_Face face = handles_->face;
    std::vector<Glyph>& glyphs = layouts_[line];
    FT_Pos pen = 0;  // 26.6 pixels
    FT_UInt previous = 0;
    FT_Pos previous_rsb_delta = 0;
    for (const uint character : line.toUcs4()) {
        const FT_UInt index = FT_Get_Char_Index(face, character);
        // No kerning applies at the start of a line or after a missing glyph, both of which leave
        // `previous` at 0.
        if (previous != 0 && FT_HAS_KERNING(face)) {
            FT_Vector kerning{};
            FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &kerning);
            pen += kerning.x;
        }
        previous = index;
        const Rendered& glyph = rendered(index);
        if (!glyph.ok) {
            continue;
        }
        // Hinting moved the glyph's edges: take back what it added to the gap or took from it.
        if (previous_rsb_delta - glyph.lsb_delta > 32) {
            // The pen moves by a whole pixel, 64 units, once the difference passes about half a
            // pixel: deltas of 40 and 0 differ by 40, so the glyph moves one pixel left.
            pen -= 64;
        } else if (previous_rsb_delta - glyph.lsb_delta < -31) {
            pen += 64;
        }
        previous_rsb_delta = glyph.rsb_delta;
        if (!glyph.bitmap.coverage.empty()) {
            // The pen keeps its fraction and only the placement is rounded, so errors do not add
            // up along the line: a pen at 100 (1.56 pixels) places the glyph from pixel 2.
            glyphs.push_back(
                {static_cast<int>((pen + 32) >> 6) + glyph.left, glyph.top, &glyph.bitmap});
        }
        pen += glyph.advance;
    }
    return glyphs;
}

// Scans each glyph from its right edge and stops at columns that cannot beat the best so far. Any
// non-zero coverage counts as ink. The outline reaches one column further than the result.
std::optional<int> OutlinedTextFont::ink_right(const QString& line) const {
    std::optional<int> right;
    for (const Glyph& glyph : layout(line)) {
        const Bitmap& bitmap = *glyph.bitmap;
        for (int x = bitmap.width - 1; x >= 0 && (!right || glyph.left + x > *right); --x) {
            bool inked = false;
            for (int y = 0; y < bitmap.rows && !inked; ++y) {
                inked = bitmap.coverage[static_cast<size_t>(y) * bitmap.width + x] != 0;
            }
            if (inked) {
                right = glyph.left + x;
                break;
            }
        }
    }
    return right;
}

std::optional<std::pair<int, int>> OutlinedTextFont::ink_rows(const QString& line) const {
    std::optional<std::pair<int, int>> rows;
    for (const Glyph& glyph : layout(line)) {
        const Bitmap& bitmap = *glyph.bitmap;
        for (int y = 0; y < bitmap.rows; ++y) {
            const auto begin =
                bitmap.coverage.begin() + static_cast<std::ptrdiff_t>(y) * bitmap.width;
            if (std::any_of(begin, begin + bitmap.width, [](std::uint8_t c) { return c != 0; })) {
                // Glyph tops count from the baseline, so the ascent converts them to the line's
                // origin: ascent 17 and top -13 give row 4. The outline adds one row above and one
                // below.
                const int row = ascent() + glyph.top + y;
                rows = rows
                           ? std::make_pair(std::min(rows->first, row), std::max(rows->second, row))
                           : std::make_pair(row, row);
            }
        }
    }
    return rows;
}

// blend() treats every format other than RGB888 as 32-bit pixels, so a picture must pass this test
// before it is drawn on.
bool OutlinedTextFont::draws_on(QImage::Format format) {
    return format == QImage::Format_RGB888 || format == QImage::Format_RGB32;
}

void OutlinedTextFont::draw_outlined(QImage& image, QPoint origin, const QString& line,
                                     QRgb colour) const {
    const std::vector<Glyph>& glyphs = layout(line);
    const int baseline = origin.y() + ascent();
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            if (dx == 0 && dy == 0) {
                continue;
            }
            for (const Glyph& glyph : glyphs) {
                blend(image, origin.x() + dx + glyph.left, baseline + dy + glyph.top, glyph, BLACK);
            }
        }
    }
    // The coloured pass waits until the whole line's outline is down; drawn glyph by glyph, the
    // outline of one letter would darken the edge of its neighbour.
    for (const Glyph& glyph : glyphs) {
        blend(image, origin.x() + glyph.left, baseline + glyph.top, glyph, colour);
    }
}

void OutlinedTextFont::blend(QImage& image, int x0, int y0, const Glyph& glyph, QRgb colour) {
    const int red = qRed(colour), green = qGreen(colour), blue = qBlue(colour);
    const bool packed = image.format() == QImage::Format_RGB888;
    const Bitmap& bitmap = *glyph.bitmap;
    // Clips to the picture: x0 = -3 starts at bitmap column 3, and x0 = 95 in a picture 100 wide
    // stops before column 5. A glyph wholly outside leaves an empty range.
    const int first_x = std::max(0, -x0), last_x = std::min(bitmap.width, image.width() - x0);
    const int first_y = std::max(0, -y0), last_y = std::min(bitmap.rows, image.height() - y0);
    for (int y = first_y; y < last_y; ++y) {
        const std::uint8_t* coverage =
            bitmap.coverage.data() + static_cast<size_t>(y) * bitmap.width;
        uchar* row = image.scanLine(y0 + y);
        for (int x = first_x; x < last_x; ++x) {
            const int c = coverage[x];
            if (c == 0) {
                continue;
            }
            if (packed) {
                uchar* pixel = row + 3 * (x0 + x);
                pixel[0] = mix(pixel[0], red, c);
                pixel[1] = mix(pixel[1], green, c);
                pixel[2] = mix(pixel[2], blue, c);
            } else {
                QRgb& pixel = reinterpret_cast<QRgb*>(row)[x0 + x];
                // qRgb() also sets the top byte to 255, the value Format_RGB32 expects there.
                pixel = qRgb(mix(qRed(pixel), red, c), mix(qGreen(pixel), green, c),
                             mix(qBlue(pixel), blue, c));
            }
        }
    }
}

}  // namespace wallpaper
