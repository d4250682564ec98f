/*
 * Works out which centred part of a picture remains on every monitor once it is scaled to cover
 * each of them, and converts monitor sizes to and from the text stored in a PNG. The sizes go
 * through usable() on each of these paths, so the order and the duplicates of the input do not
 * affect the result. read_recorded_layout walks the chunks at the start of a PNG file, takes the
 * picture size from the header and passes the recorded text to parse_layout.
 */
#include "modules/wallpaper/services/visible_area.h"

#include "platform/regular_file.h"

#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

namespace wallpaper {
namespace {

// The PNG header, the chunks before the pixel data and the first of those: a text chunk written
// before the pixels is found in this much of the file.
constexpr std::size_t PNG_HEAD_BYTES = 64 * 1024;

// Drops sizes with a zero or negative side, which would make the scale in visible_area zero or
// negative. The sort must come before std::unique, which removes only neighbouring duplicates.
MonitorSizes usable(const MonitorSizes& monitors) {
    MonitorSizes sizes;
    for (const auto& size : monitors) {
        if (size.width > 0 && size.height > 0) {
            sizes.push_back(size);
        }
    }
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    return sizes;
}

}  // namespace

QRect visible_area(QSize picture, const MonitorSizes& monitors) {
    int crop_x = 0, crop_y = 0;
    for (const auto& monitor : usable(monitors)) {
        // Scaled by the larger of the two ratios, the picture covers the monitor; what sticks out
        // beyond its other side is cut off, half on each side.
        const double scale = std::max(double(monitor.width) / picture.width(),
                                      double(monitor.height) / picture.height());
        // The monitor's size in picture pixels. For a 1920x1080 picture on a 1280x1024 monitor the
        // ratios are 0.667 and 0.948; the larger one gives 1350x1080, so crop_x is (1920 - 1350) /
        // 2 = 285, crop_y is 0 and the result is QRect(285, 0, 1350, 1080).
        const double shown_width = monitor.width / scale;
        const double shown_height = monitor.height / scale;
        // As every crop is centred, the largest margin on each axis describes the intersection.
        // The two axes may take their margins from different monitors.
        crop_x = std::max(crop_x, int(std::lround((picture.width() - shown_width) / 2)));
        crop_y = std::max(crop_y, int(std::lround((picture.height() - shown_height) / 2)));
    }
    return QRect(crop_x, crop_y, picture.width() - 2 * crop_x, picture.height() - 2 * crop_y);
}

QString layout_text(const MonitorSizes& monitors) {
    QStringList parts;
    for (const auto& size : usable(monitors)) {
        parts << QStringLiteral("%1x%2").arg(size.width).arg(size.height);
    }
    return parts.join(QLatin1Char(','));
}

MonitorSizes parse_layout(const QString& text) {
    MonitorSizes sizes;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList sides = part.split(QLatin1Char('x'));
        bool width_ok = false, height_ok = false;
        // A malformed entry is skipped without spoiling the others: "1280x1024,abc,1920x" yields
        // just 1280x1024.
        if (sides.size() == 2) {
            const int width = sides[0].toInt(&width_ok);
            const int height = sides[1].toInt(&height_ok);
            if (width_ok && height_ok) {
                sizes.push_back({width, height});
            }
        }
    }
    return usable(sizes);
}

std::optional<RecordedLayout> read_recorded_layout(const QString& png_path) {
    const auto head =
        platform::regular_file::read(std::filesystem::u8path(png_path.toStdString()),
                                     PNG_HEAD_BYTES, platform::regular_file::Larger::Cut, nullptr);
    // 33 bytes are the 8-byte signature and the whole IHDR chunk: length, type, 13 data bytes and
    // checksum. This check makes the reads of width at offset 16 and height at offset 20 stay
    // within the buffer.
    if (!head || head->size() < 33 || head->compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        head->compare(12, 4, "IHDR") != 0) {
        return std::nullopt;
    }
    const auto* bytes = reinterpret_cast<const uchar*>(head->data());
    RecordedLayout recorded;
    recorded.picture =
        QSize(int(qFromBigEndian<quint32>(bytes + 16)), int(qFromBigEndian<quint32>(bytes + 20)));
    // A stored side above the range of int turns negative in the conversion and is rejected here
    // along with zero.
    if (recorded.picture.width() <= 0 || recorded.picture.height() <= 0) {
        return std::nullopt;
    }
    // In a tEXt chunk a zero byte separates keyword and text. Including it in the comparison keeps
    // a longer keyword with the same beginning from matching.
    const std::string keyword = std::string(MONITOR_LAYOUT_KEY) + '\0';
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, hence the step of
    // 12 + length. The walk starts right after the signature, at IHDR itself.
    for (std::size_t at = 8; at + 12 <= head->size();) {
        const std::size_t length = qFromBigEndian<quint32>(bytes + at);
        const std::string type = head->substr(at + 4, 4);
        // A chunk that runs past the bytes read ends the search as the pixel data does. The
        // picture size is still returned, with an empty layout.
        if (type == "IDAT" || type == "IEND" || at + 12 + length > head->size()) {
            break;
        }
        const std::string data = head->substr(at + 8, length);
        if (type == "tEXt" && data.compare(0, keyword.size(), keyword) == 0) {
            recorded.monitors =
                parse_layout(QString::fromLatin1(data.substr(keyword.size()).c_str()));
            break;
        }
        at += 12 + length;
    }
    return recorded;
}

}  // namespace wallpaper
