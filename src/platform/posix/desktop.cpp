#include "platform/desktop.h"

#include "platform/registry.h"

#include <QImageReader>
#include <QString>

#include <cstdlib>
#include <system_error>

namespace platform::desktop {

ApplyResult apply_wallpaper(const std::filesystem::path& image) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(image, ec)) {
        return {ApplyStatus::Refused, "arquivo não encontrado: " + image.u8string()};
    }
    // Like the real desktop, refuse what no image decoder accepts. Reading the header is enough;
    // the whole picture is not decoded here.
    QImageReader reader(QString::fromStdString(image.u8string()));
    if (!reader.canRead() || !reader.size().isValid()) {
        return {ApplyStatus::Refused, "não é uma imagem legível: " + image.u8string()};
    }
    auto key = registry::Key::open("Control Panel\\Desktop", registry::Access::Write);
    if (!key.ok()) {
        return {ApplyStatus::Failed, registry::describe(key.status())};
    }
    const auto status = key.set_string("Wallpaper", image.u8string());
    if (status != registry::Status::Ok) {
        return {ApplyStatus::Failed, registry::describe(status)};
    }
    return {ApplyStatus::Applied, {}};
}

bool has_display() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            return true;
        }
    }
    return false;
}

}  // namespace platform::desktop
