#include "platform/desktop.h"

#include "platform/registry.h"

#include <QImageReader>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <system_error>

namespace platform::desktop {
namespace {

enum class PngHeader { NotPng, Valid, Damaged };

// A PNG's header, read without the image library: the signature, then an IHDR chunk with a size
// and a known sample layout.
PngHeader png_header(const std::filesystem::path& image) {
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    unsigned char head[8 + 8 + 13] = {};
    std::ifstream in(image, std::ios::binary);
    in.read(reinterpret_cast<char*>(head), sizeof head);
    const std::streamsize got = in.gcount();
    if (got < 8 || !std::equal(head, head + 8, signature)) {
        return PngHeader::NotPng;
    }
    const auto u32 = [&head](int at) {
        return (std::uint32_t(head[at]) << 24) | (std::uint32_t(head[at + 1]) << 16) |
               (std::uint32_t(head[at + 2]) << 8) | std::uint32_t(head[at + 3]);
    };
    const unsigned char depth = head[24];
    const unsigned char colour = head[25];
    const bool known_layout =
        (colour == 0 || colour == 2 || colour == 3 || colour == 4 || colour == 6) &&
        (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16);
    const bool valid = got == static_cast<std::streamsize>(sizeof head) && u32(8) == 13 &&
                       std::equal(head + 12, head + 16, "IHDR") && u32(16) > 0 && u32(20) > 0 &&
                       known_layout;
    return valid ? PngHeader::Valid : PngHeader::Damaged;
}

}  // namespace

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
    // the whole picture is not decoded here. A PNG (what the repair installs) is checked here:
    // asking the image library would load every image plugin it has.
    const PngHeader png = png_header(image);
    if (png == PngHeader::Damaged) {
        return refuse("não é uma imagem legível: " + image.u8string());
    }
    if (png == PngHeader::NotPng) {
        QImageReader reader(QString::fromStdString(image.u8string()));
        if (!reader.canRead() || !reader.size().isValid()) {
            return refuse("não é uma imagem legível: " + image.u8string());
        }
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
