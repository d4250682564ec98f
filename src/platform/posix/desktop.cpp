#include "platform/desktop.h"

#include "platform/registry.h"

#include <QImageReader>
#include <QString>

#include <cstdlib>
#include <optional>
#include <system_error>

namespace platform::desktop {

ApplyResult apply_wallpaper(const std::filesystem::path& image, registry::Batch* together) {
    std::optional<registry::Batch> own;
    registry::Batch& values = together ? *together : own.emplace("Control Panel\\Desktop");
    const auto refuse = [&values](std::string why) {
        values.commit();  // what came with the image stays written, as on Windows
        return ApplyResult{ApplyStatus::Refused, std::move(why)};
    };
    std::error_code ec;
    if (!std::filesystem::is_regular_file(image, ec)) {
        return refuse("arquivo não encontrado: " + image.u8string());
    }
    // Like the real desktop, refuse what no image decoder accepts. Reading the header is enough;
    // the whole picture is not decoded here.
    QImageReader reader(QString::fromStdString(image.u8string()));
    if (!reader.canRead() || !reader.size().isValid()) {
        return refuse("não é uma imagem legível: " + image.u8string());
    }
    registry::Status status = values.set_string("Wallpaper", image.u8string());
    if (status == registry::Status::Ok) {
        status = values.commit();
    }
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
