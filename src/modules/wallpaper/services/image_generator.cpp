#include "modules/wallpaper/services/image_generator.h"
#include "common/feature_module.h"
#include "common/services/file_replacement.h"
#include "platform/error_text.h"

#include "modules/wallpaper/config.h"
#include "modules/wallpaper/console.h"
#include "modules/wallpaper/services/outlined_text.h"
#include "modules/wallpaper/services/picture_reader.h"
#include "modules/wallpaper/services/picture_to_png.h"
#include "modules/wallpaper/services/png_encoder.h"
#include "platform/font_hinting.h"
#include "platform/fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace wallpaper {
namespace {

const QString WINDOWS_FONTS = QStringLiteral("C:/Windows/Fonts/");

[[noreturn]] void fail(const QString& text) {
    throw std::runtime_error(text.toStdString());
}

QString error_text(const std::exception& error) {
    return exception_text(error);
}

// Family of a font file, loaded once per process; empty when the file is not a usable font.
QString load_font_file(const QString& path) {
    static std::mutex mutex;
    static QHash<QString, QString> families;
    std::lock_guard<std::mutex> lock(mutex);
    auto found = families.constFind(path);
    if (found != families.constEnd()) {
        return *found;
    }
    QString family;
    const int id = QFontDatabase::addApplicationFont(path);
    if (id >= 0) {
        const QStringList names = QFontDatabase::applicationFontFamilies(id);
        if (!names.isEmpty()) {
            family = names.first();
        }
    }
    families.insert(path, family);
    return family;
}

QFont sized(const QString& family, int pixels) {
    QFont font(family);
    font.setPixelSize(std::max(1, pixels));
    // The same glyphs in a scaled program (the main and the startup program repair the
    // wallpaper in their own process) as in the console program.
    font.setHintingPreference(platform::font_hinting::unscaled() ==
                                      platform::font_hinting::Hinting::full
                                  ? QFont::PreferFullHinting
                                  : QFont::PreferVerticalHinting);
    return font;
}

// The picture in a format QPainter draws on, and the format to give back afterwards.
std::pair<QImage, QImage::Format> paintable(QImage image) {
    const QImage::Format original = image.format();
    switch (original) {
        case QImage::Format_RGB888:  // what the PNG encoder takes row by row as it is
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied:
            return {std::move(image), original};
        case QImage::Format_Grayscale8:
            return {image.convertToFormat(QImage::Format_RGB32), original};
        default:
            // Not premultiplied: the pixels that no text touches keep their exact values.
            return {image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                  : QImage::Format_RGB32),
                    original};
    }
}

void make_folder(const QFileInfo& target) {
    std::error_code ec;
    const std::filesystem::path folder =
        std::filesystem::u8path(target.absolutePath().toStdString());
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        fail(QStringLiteral("não foi possível criar a pasta %1: %2")
                 .arg(target.absolutePath(), QString::fromStdString(platform::error_text(ec))));
    }
}

// Writes the file beside the target through `write` (true when all went out, else the reason in
// its second argument) and renames it over the target once complete.
template <typename Write>
void replace_file(const QString& output_path, Write write) {
    QString reason;
    if (!file_replacement::replace(output_path, write, &reason)) {
        fail(QStringLiteral("não foi possível gravar %1: %2").arg(output_path, reason));
    }
}

bool writes_png(const QString& output_path) {
    return QFileInfo(output_path).suffix().toLower() == QLatin1String("png");
}

PngOptions png_options(const QString& layout) {
    PngOptions options;
    options.level = PNG_COMPRESSION_LEVEL;
    if (!layout.isEmpty()) {
        options.text.append({QByteArray(MONITOR_LAYOUT_KEY), layout.toLatin1()});
    }
    return options;
}

void write_image(const QImage& image, const QString& output_path, const QString& layout) {
    const QString suffix = QFileInfo(output_path).suffix().toLower();
    make_folder(QFileInfo(output_path));

    QByteArray format;
    if (suffix == QLatin1String("png")) {
        format = "png";
    } else if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) {
        format = "jpeg";
    } else if (!suffix.isEmpty() &&
               QImageWriter::supportedImageFormats().contains(suffix.toLatin1())) {
        format = suffix.toLatin1();
    } else {
        fail(QStringLiteral("extensão de arquivo desconhecida: %1")
                 .arg(suffix.isEmpty() ? output_path : QStringLiteral(".") + suffix));
    }

    replace_file(output_path, [&](QFileDevice& file, QString& reason) {
        if (format == "png") {
            const bool written = write_png(image, file, png_options(layout));
            reason = user_error_text(file.errorString());
            return written;
        }
        QImageWriter writer(&file, format);
        if (format == "jpeg") {
            writer.setQuality(95);
        }
        const bool written = writer.write(image);
        reason = writer.errorString();
        return written;
    });
}

// The PNG deflated while its picture decoded.
void write_deflated_png(const PngDeflation& png, const QString& output_path,
                        const QString& layout) {
    make_folder(QFileInfo(output_path));
    replace_file(output_path, [&](QFileDevice& file, QString& reason) {
        const bool written = png.write(file, png_options(layout).text);
        reason = user_error_text(file.errorString());
        return written;
    });
}

// How the lines reach the picture: measured for right alignment, then drawn with their outline.
class LineDrawing {
public:
    virtual ~LineDrawing() = default;
    // The last column `line` covers from its origin; nothing for a line without ink.
    virtual std::optional<int> ink_right(const QString& line) = 0;
    // The rows `line` can cover, its outline included, from its origin's row: first and end.
    virtual std::pair<int, int> rows(const QString& line) = 0;
    // Draws only within rows [first, end) of the picture.
    virtual void draw(const QPoint& origin, const QString& line, int first, int end) = 0;
};

// FreeType from the font file, straight into the picture's rows.
class DirectLines : public LineDrawing {
public:
    DirectLines(const OutlinedTextFont& font, QImage& image, const QColor& color)
        : font_(font), image_(image), color_(color.rgb()) {}
    std::optional<int> ink_right(const QString& line) override { return font_.ink_right(line); }
    std::pair<int, int> rows(const QString& line) override {
        const auto ink = font_.ink_rows(line);
        return ink ? std::make_pair(ink->first - 1, ink->second + 2) : std::make_pair(0, 0);
    }
    // The glyphs stay within the rows their line covers.
    void draw(const QPoint& origin, const QString& line, int, int) override {
        font_.draw_outlined(image_, origin, line, color_);
    }

private:
    const OutlinedTextFont& font_;
    QImage& image_;
    QRgb color_;
};

// Qt's painter: the built-in default font, characters the font file lacks, pictures with an
// alpha channel.
class PainterLines : public LineDrawing {
public:
    PainterLines(const ImageGenerator& generator, QImage& image, const QColor& color)
        : generator_(generator),
          image_(image),
          format_(image.format()),
          font_(generator._get_font()),
          color_(color) {}
    std::optional<int> ink_right(const QString& line) override {
        return ImageGenerator::_ink_right(font_, line, format_);
    }
    // From one row above the line's box to one row below it, widened where glyphs reach beyond
    // the box, and by one row more on each side for the edge pixels.
    std::pair<int, int> rows(const QString& line) override {
        const QFontMetricsF metrics(font_);
        double first = 0, last = metrics.height();
        const QRectF ink = metrics.boundingRect(line);
        if (!ink.isEmpty()) {
            first = std::min(first, metrics.ascent() + ink.top());
            last = std::max(last, metrics.ascent() + ink.bottom());
        }
        return {static_cast<int>(std::floor(first)) - 2, static_cast<int>(std::ceil(last)) + 2};
    }
    void draw(const QPoint& origin, const QString& line, int first, int end) override {
        if (!painter_) {
            painter_.emplace(&image_);
            painter_->setFont(font_);
        }
        // The rows around them may be decoded and deflated meanwhile.
        painter_->setClipRect(0, first, image_.width(), end - first);
        generator_._add_text_with_shadow(*painter_, origin, line, color_);
    }

private:
    const ImageGenerator& generator_;
    QImage& image_;
    QImage::Format format_;
    QFont font_;
    QColor color_;
    std::optional<QPainter> painter_;
};

// The rows that the lines can touch, the first from row `top` on and the others one `pitch` apart,
// within the picture's `height` rows: first row and end.
std::pair<int, int> text_band(LineDrawing& drawing, const QStringList& lines, int top, int pitch,
                              int height) {
    int first = top, end = top;
    for (int i = 0; i < lines.size(); ++i) {
        const auto [from, to] = drawing.rows(lines[i]);
        if (from < to) {
            first = std::min(first, top + pitch * i + from);
            end = std::max(end, top + pitch * i + to);
        }
    }
    first = std::clamp(first, 0, height);
    return {first, std::clamp(end, first, height)};
}

// What the text is and where it goes, as the caller asked for it.
struct TextRequest {
    const QString& info_text;
    const QString& position;  // "top-right", "top-left", "bottom-right" or "bottom-left"
    const MonitorSizes& monitors;
    QColor color;
    const OutlinedTextFont* direct_font;  // nothing when there is no font file
};

// The lines of the text at their place on one picture.
class TextBlock {
public:
    // Draws nothing for a position other than the four corners.
    TextBlock(const ImageGenerator& generator, const TextRequest& request, QImage& image)
        : lines_(request.info_text.trimmed().split(QLatin1Char('\n'))),
          pitch_(generator.text_size + 5),
          height_(image.height()),
          right_(request.position == QLatin1String("top-right") ||
                 request.position == QLatin1String("bottom-right")) {
        const QRect area = visible_area(image.size(), request.monitors);
        const int n = static_cast<int>(lines_.size());
        left_ = area.left() + generator.padding;
        // The last column a right-aligned line may touch, its outline included.
        last_column_ = area.left() + area.width() - generator.padding - 1;
        top_ = request.position.startsWith(QLatin1String("bottom"))
                   ? area.top() + area.height() - generator.padding - n * pitch_
                   : area.top() + generator.padding;
        const bool left = request.position == QLatin1String("top-left") ||
                          request.position == QLatin1String("bottom-left");
        if (right_ || left) {
            drawing_ = _drawing(generator, request, image);
        }
    }

    bool draws() const { return drawing_ != nullptr; }
    // The rows the lines can touch: first and end.
    std::pair<int, int> band() { return text_band(*drawing_, lines_, top_, pitch_, height_); }

    // Draws the lines only within rows [first, end) of the picture.
    void draw(int first, int end) {
        for (int i = 0; i < lines_.size(); ++i) {
            const QString& line = lines_[i];
            int x = left_;
            if (right_) {
                // Placed by what the glyphs really cover: the outline ends one pixel beyond.
                const std::optional<int> ink = drawing_->ink_right(line);
                if (!ink) {
                    continue;
                }
                x = last_column_ - 1 - *ink;
            }
            drawing_->draw(QPoint(x, top_ + pitch_ * i), line, first, end);
        }
    }

    // Ends the drawing; the picture may then be converted and written.
    void finish() { drawing_.reset(); }

private:
    // FreeType from the font file when it has every character and no shaping is needed, else
    // Qt's painter.
    std::unique_ptr<LineDrawing> _drawing(const ImageGenerator& generator,
                                          const TextRequest& request, QImage& image) const {
        const QString characters = lines_.join(QString());
        const OutlinedTextFont* font = request.direct_font;
        if (font && OutlinedTextFont::draws_on(image.format()) && font->covers(characters) &&
            !OutlinedTextFont::needs_shaping(characters)) {
            return std::make_unique<DirectLines>(*font, image, request.color);
        }
        generator._prepare_painter_drawing();
        return std::make_unique<PainterLines>(generator, image, request.color);
    }

    QStringList lines_;
    int pitch_;
    int height_;
    bool right_;
    int left_ = 0;
    int last_column_ = 0;
    int top_ = 0;
    std::unique_ptr<LineDrawing> drawing_;
};

// What a PNG records of the monitors: nothing when every one shows the whole picture.
QString layout_for(const QImage& image, const MonitorSizes& monitors) {
    return visible_area(image.size(), monitors).size() == image.size() ? QString()
                                                                       : layout_text(monitors);
}

// Draws the text as soon as the rows it covers are decoded, the rows above it deflating
// meanwhile, then writes the PNG.
void draw_while_deflating(const ImageGenerator& generator, const TextRequest& request,
                          PictureToPng& picture, const QString& output_path) {
    // Not a copy: the decoder and the encoder use its rows in place.
    QImage& image = picture.picture();
    TextBlock text(generator, request, image);
    if (text.draws()) {
        RowGate& rows = picture.rows();
        const auto [first, end] = text.band();
        rows.hold(first, end);
        // Rows above a band low in the picture are deflated while the band's own come.
        picture.deflate_meanwhile([&] { return !rows.failed() && rows.written() < end; });
        if (rows.wait_written(end)) {
            text.draw(first, end);
        }
    }
    text.finish();
    write_deflated_png(picture.finish(), output_path, layout_for(image, request.monitors));
}

// Draws the text on the whole decoded picture, then writes it in the format the output's
// extension names.
void draw_on_whole(const ImageGenerator& generator, const TextRequest& request, QImage decoded,
                   const QString& output_path) {
    auto [image, original_format] = paintable(std::move(decoded));
    TextBlock text(generator, request, image);
    if (text.draws()) {
        text.draw(0, image.height());
    }
    text.finish();
    if (image.format() != original_format && original_format == QImage::Format_Grayscale8) {
        image = image.convertToFormat(original_format);
    }
    write_image(image, output_path, layout_for(image, request.monitors));
}

}  // namespace

ImageGenerator::ImageGenerator(QString base_image_path, QString text_color, int text_size,
                               int padding, QString font_name)
    : base_image_path(std::move(base_image_path)),
      text_color(std::move(text_color)),
      text_size(text_size),
      padding(padding),
      font_name(std::move(font_name)) {}

ImageGenerator::~ImageGenerator() = default;
ImageGenerator::ImageGenerator(ImageGenerator&&) noexcept = default;
ImageGenerator& ImageGenerator::operator=(ImageGenerator&&) noexcept = default;

QColor ImageGenerator::_hex_to_rgb(const QString& hex_color) {
    QString digits = hex_color;
    while (digits.startsWith(QLatin1Char('#'))) {
        digits.remove(0, 1);
    }
    int channels[3];
    for (int i = 0; i < 3; ++i) {
        const QString pair = digits.mid(2 * i, 2);
        bool ok = false;
        const int value = pair.toInt(&ok, 16);
        if (pair.size() != 2 || !ok || pair.startsWith(QLatin1Char('+')) ||
            pair.startsWith(QLatin1Char('-'))) {
            fail(QStringLiteral("cor inválida: '%1'").arg(hex_color));
        }
        channels[i] = value;
    }
    return QColor(channels[0], channels[1], channels[2]);
}

QStringList ImageGenerator::_font_candidates(const QString& font_name) {
    return {WINDOWS_FONTS + font_name + QStringLiteral(".ttf"),
            WINDOWS_FONTS + font_name + QStringLiteral("bd.ttf"),
            WINDOWS_FONTS + QStringLiteral("arial.ttf"),
            WINDOWS_FONTS + QStringLiteral("segoeui.ttf")};
}

QString ImageGenerator::_font_file() const {
    for (const QString& candidate : _font_candidates(font_name)) {
        if (QFileInfo(candidate).isFile()) {
            return candidate;
        }
    }
    // No Windows font folder: the system's stand-ins, a metric-compatible Arial first.
    if (!QDir(WINDOWS_FONTS).exists()) {
        for (const std::filesystem::path& stand_in : platform::fonts::stand_ins()) {
            const QString file = QString::fromStdString(stand_in.u8string());
            if (QFileInfo(file).isFile()) {
                return file;
            }
        }
    }
    return QString();
}

QFont ImageGenerator::_get_font() const {
    const QString file = _font_file();
    // A broken file ends the search: the default font serves.
    const QString family = file.isEmpty() ? QString() : load_font_file(file);
    return family.isEmpty() ? QGuiApplication::font() : sized(family, text_size);
}

void ImageGenerator::_add_text_with_shadow(QPainter& painter, const QPointF& origin,
                                           const QString& text, const QColor& color) const {
    const QPointF baseline(origin.x(), origin.y() + QFontMetricsF(painter.font()).ascent());
    painter.setPen(QColor(0, 0, 0));
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            if (dx != 0 || dy != 0) {
                painter.drawText(baseline + QPointF(dx, dy), text);
            }
        }
    }
    painter.setPen(color);
    painter.drawText(baseline, text);
}

std::optional<int> ImageGenerator::_ink_right(const QFont& font, const QString& line,
                                              QImage::Format format) {
    // Blanks at the end have no ink; without them the line ends where its last glyph does.
    QString inked = line;
    while (!inked.isEmpty() && inked.back().isSpace()) {
        inked.chop(1);
    }
    if (inked.isEmpty()) {
        return std::nullopt;
    }
    // Only the end of the line matters, so it is drawn near the right edge of a small picture,
    // however long the line is.
    const QFontMetricsF metrics(font);
    const int em = std::max(1, QFontInfo(font).pixelSize());
    const int width = 8 * em;
    const int height = static_cast<int>(std::ceil(metrics.height())) + 2;
    const int origin =
        width - 4 * em - static_cast<int>(std::ceil(metrics.horizontalAdvance(inked)));
    QImage scratch(width, height, format);
    scratch.fill(QColor(0, 0, 0));
    {
        QPainter painter(&scratch);
        painter.setFont(font);
        painter.setPen(QColor(255, 255, 255));
        painter.drawText(QPointF(origin, 1 + metrics.ascent()), inked);
    }
    const QRgb black = QColor(0, 0, 0).rgba();
    for (int x = width - 1; x >= 0; --x) {
        for (int y = 0; y < height; ++y) {
            if (scratch.pixel(x, y) != black) {
                return x - origin;
            }
        }
    }
    return std::nullopt;
}

struct ImageGenerator::StartedReading {
    QString background, output;
    std::unique_ptr<PictureToPng> picture;
};

void ImageGenerator::start_reading(const QString& output_path) {
    started_.reset();
    if (QFileInfo::exists(base_image_path) && writes_png(output_path)) {
        started_.reset(new StartedReading{
            base_image_path, output_path,
            std::make_unique<PictureToPng>(base_image_path, png_options(QString()))});
    }
}

void ImageGenerator::_prepare_painter_drawing() const {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
        provide_drawing_application) {
        provide_drawing_application();
    }
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        fail(QStringLiteral("o desenho de texto precisa de uma QGuiApplication"));
    }
}

bool ImageGenerator::generate_wallpaper(const QString& info_text, const QString& output_path,
                                        const QString& position,
                                        const MonitorSizes& monitors) const {
    const std::unique_ptr<StartedReading> started = std::move(started_);
    if (!QFileInfo::exists(base_image_path)) {
        print_line(QStringLiteral("Erro: Imagem base não encontrada em ") + base_image_path);
        return false;
    }
    try {
        // A PNG is deflated while the picture decodes, and the text is drawn as soon as the rows
        // it covers are there; the font is loaded meanwhile.
        std::unique_ptr<PictureToPng> streamed;
        if (started && started->background == base_image_path && started->output == output_path) {
            streamed = std::move(started->picture);
        } else if (writes_png(output_path)) {
            streamed = std::make_unique<PictureToPng>(base_image_path, png_options(QString()));
        }
        std::future<QImage> background;
        if (!streamed) {
            background = std::async(std::launch::async | std::launch::deferred, read_picture,
                                    base_image_path);
        }
        const QColor color = _hex_to_rgb(text_color);
        const QString font_file = _font_file();
        const std::unique_ptr<OutlinedTextFont> direct_font =
            font_file.isEmpty() ? nullptr : OutlinedTextFont::load(font_file, text_size);
        const TextRequest request{info_text, position, monitors, color, direct_font.get()};
        if (streamed && streamed->deflates_while_decoding()) {
            draw_while_deflating(*this, request, *streamed, output_path);
        } else {
            draw_on_whole(*this, request, streamed ? streamed->whole_picture() : background.get(),
                          output_path);
        }
    } catch (const std::exception& error) {
        print_line(QStringLiteral("Erro ao gerar papel de parede: ") + error_text(error));
        return false;
    }
    print_line(QStringLiteral("Papel de parede gerado com sucesso: ") + output_path);
    return true;
}

}  // namespace wallpaper
