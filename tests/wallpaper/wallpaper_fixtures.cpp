#include "wallpaper_fixtures.h"

#include "platform/registry.h"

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
