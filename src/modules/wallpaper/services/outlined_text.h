#pragma once

// Lines of text with a one-pixel black outline, rasterised by FreeType straight from one font
// file into the picture's own rows. The wallpaper needs one font at one size: no font database,
// no configuration of the system's fonts and no application object take part, and every program
// that repairs the wallpaper draws the same pixels.

#include <QImage>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace wallpaper {

class OutlinedTextFont {
public:
    // The font in `file` at an em size of `pixel_size` pixels; nothing when FreeType cannot open
    // the file as a scalable font.
    static std::unique_ptr<OutlinedTextFont> load(const QString& file, int pixel_size);
    ~OutlinedTextFont();
    OutlinedTextFont(const OutlinedTextFont&) = delete;
    OutlinedTextFont& operator=(const OutlinedTextFont&) = delete;

    // True when every character of `text` has a glyph of its own in the font.
    bool covers(const QString& text) const;
    // True when `text` cannot be drawn glyph after glyph from left to right: it holds combining
    // marks, right-to-left letters or format characters (joiners, direction marks), which only
    // a shaping engine places.
    static bool needs_shaping(const QString& text);
    // Pixels from the top of a line box (the ascender line) down to the baseline.
    int ascent() const;
    // The last column that `line` covers, counted from its origin; nothing for a line without ink.
    std::optional<int> ink_right(const QString& line) const;
    // The rows that `line` covers, relative to its origin's row: [first, last]; nothing without
    // ink.
    std::optional<std::pair<int, int>> ink_rows(const QString& line) const;

    // Pictures whose rows this draws into: 8-bit RGB, and 32-bit RGB without an alpha channel.
    static bool draws_on(QImage::Format format);
    // `line` eight times in opaque black, shifted by every combination of -1, 0 and +1 pixel
    // (horizontal shift outer, vertical inner) except no shift, then once in `colour`, with
    // `origin` at the left end of the line on its ascender line. Each glyph's coverage blends
    // the colour over what lies beneath; what falls outside the picture is clipped.
    void draw_outlined(QImage& image, QPoint origin, const QString& line, QRgb colour) const;

private:
    struct Bitmap {
        int width = 0, rows = 0;
        std::vector<std::uint8_t> coverage;  // rows x width, 0..255
    };
    struct Handles;
    // One glyph as FreeType renders it, kept for the other lines and the other passes.
    struct Rendered {
        bool ok = false;
        int left = 0, top = 0;                           // FreeType's bitmap_left and -bitmap_top
        long advance = 0, lsb_delta = 0, rsb_delta = 0;  // 26.6 pixels
        Bitmap bitmap;
    };
    // A glyph's bitmap placed in a line: its top-left corner from the line's origin on the
    // baseline.
    struct Glyph {
        int left = 0, top = 0;
        const Bitmap* bitmap = nullptr;
    };
    const Rendered& rendered(unsigned glyph_index) const;

    explicit OutlinedTextFont(std::unique_ptr<Handles> handles);
    // The line's glyphs placed from its origin on the baseline, laid out once per line.
    const std::vector<Glyph>& layout(const QString& line) const;
    static void blend(QImage& image, int x0, int y0, const Glyph& glyph, QRgb colour);

    std::unique_ptr<Handles> handles_;
    mutable std::map<unsigned, Rendered> rendered_;
    mutable std::map<QString, std::vector<Glyph>> layouts_;
};

}  // namespace wallpaper
