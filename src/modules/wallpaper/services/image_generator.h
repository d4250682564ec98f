#pragma once

// Draws a block of text lines, outlined in black, onto a copy of the background picture and writes
// the result. Messages go to standard output only.

#include "modules/wallpaper/services/visible_area.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace wallpaper {

class PictureToPng;

class ImageGenerator {
public:
    explicit ImageGenerator(QString base_image_path, QString text_color = QStringLiteral("#FFFFFF"),
                            int text_size = 18, int padding = 20,
                            QString font_name = QStringLiteral("Arial"));
    ~ImageGenerator();
    ImageGenerator(ImageGenerator&&) noexcept;
    ImageGenerator& operator=(ImageGenerator&&) noexcept;

    // Writes the background with `info_text` drawn at `position` ("top-right", "top-left",
    // "bottom-right", "bottom-left"; any other text draws nothing) to `output_path`, in the format
    // its extension names. The padding counts from the edges of the part of the picture that
    // every one of `monitors` shows (the whole picture when none is given); a PNG records those
    // monitors when they crop the picture. The file is replaced in one step: a reader never sees
    // half a picture, and a failure leaves the previous file as it was.
    bool generate_wallpaper(const QString& info_text, const QString& output_path,
                            const QString& position = QStringLiteral("top-right"),
                            const MonitorSizes& monitors = {}) const;
    // Starts decoding the background for the next generate_wallpaper() into a PNG at
    // `output_path`, so that the decoding overlaps what the caller does meanwhile. Does nothing
    // when the background is missing or the output is not a PNG; errors come from
    // generate_wallpaper().
    void start_reading(const QString& output_path);

    QString base_image_path;
    QString text_color;
    int text_size;
    int padding;
    QString font_name;
    // Called when the text must be drawn through Qt's painter (the built-in default font,
    // characters the font file lacks, a picture with an alpha channel) and no QGuiApplication
    // exists yet: a console program makes its application object here. Every other drawing needs
    // no application object.
    std::function<void()> provide_drawing_application;

    // "#RRGGBB" (any number of leading "#", either letter case, extra characters ignored).
    // Throws std::runtime_error for fewer than six digits or a non-hexadecimal pair.
    static QColor _hex_to_rgb(const QString& hex_color);
    // The font file that the lookup settles on: the first candidate that exists, else, where
    // there is no Windows font folder, the first of the system's stand-ins; empty for none.
    QString _font_file() const;
    // The configured font at `text_size` pixels, or the application's default font.
    QFont _get_font() const;
    // Eight black copies one pixel around `origin`, then the line itself in `color`. The origin
    // is the left end of the line on its ascender line.
    void _add_text_with_shadow(QPainter& painter, const QPointF& origin, const QString& text,
                               const QColor& color) const;
    static QStringList _font_candidates(const QString& font_name);
    // The last pixel column that `line` covers when drawn with `font` onto a picture of `format`,
    // counted from the drawing origin; nothing for a line that covers no pixel.
    static std::optional<int> _ink_right(const QFont& font, const QString& line,
                                         QImage::Format format);
    // Makes sure that Qt's painter can draw text; throws std::runtime_error when it cannot.
    void _prepare_painter_drawing() const;

private:
    // Started by start_reading() for the background and output file it names; taken by the next
    // generate_wallpaper().
    struct StartedReading;
    mutable std::unique_ptr<StartedReading> started_;
};

}  // namespace wallpaper
