/*
 * Applies a picture file as the desktop wallpaper and reads back the stored one. set_wallpaper
 * resolves the path, checks that the file exists, collects the two style values in a registry
 * batch and hands path and batch together to the desktop layer, which reports the outcome.
 * get_current_wallpaper reads from the same registry key that the batch is made for. Both turn a
 * std::exception into a printed message and a plain "no" result, so callers need not catch one.
 */
#include "modules/wallpaper/services/wallpaper_setter.h"
#include "common/feature_module.h"

#include "modules/wallpaper/console.h"
#include "platform/desktop.h"
#include "platform/registry.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace wallpaper {
namespace {

const char* const DESKTOP_KEY = "Control Panel\\Desktop";

QString from_utf8(const std::string& text) {
    return QString::fromStdString(text);
}

// Absolute without touching the file system beyond the current folder.
std::filesystem::path absolute_path(const QString& path) {
    // toStdString() yields UTF-8 and u8path reads it as such, so accented file names survive
    // whatever the system's code page is.
    const auto given = std::filesystem::u8path(path.toStdString());
    if (given.is_absolute()) {
        return given;
    }
    return std::filesystem::current_path() / given;
}

}  // namespace

// Each row holds a name, its WallpaperStyle and its TileWallpaper. "tile" and "center" share the
// WallpaperStyle "0" and differ only in TileWallpaper, so both values have to be written for each
// style. "fill" must stay first, because _style falls back to the first row.
const WallpaperSetter::Style WallpaperSetter::STYLES[6] = {
    {"fill", "10", "0"}, {"fit", "6", "0"},    {"stretch", "2", "0"},
    {"tile", "0", "1"},  {"center", "0", "0"}, {"span", "22", "0"},
};

// The reference points into the static table, so it stays valid after the call. "FIT" finds the
// second row; an empty or unknown name gets "fill".
const WallpaperSetter::Style& WallpaperSetter::_style(const QString& name) {
    for (const Style& style : STYLES) {
        if (name.compare(QLatin1String(style.name), Qt::CaseInsensitive) == 0) {
            return style;
        }
    }
    return STYLES[0];
}

void WallpaperSetter::_set_wallpaper_style(const QString& name, platform::registry::Batch& values) {
    const Style& style = _style(name);
    // Both values are stored as strings, although they look like numbers. The first one that
    // cannot be set ends the loop with an exception, so TileWallpaper is not tried after
    // WallpaperStyle fails.
    for (const auto& [value_name, value] : {std::pair{"WallpaperStyle", style.wallpaper_style},
                                            std::pair{"TileWallpaper", style.tile_wallpaper}}) {
        const auto status = values.set_string(value_name, value);
        if (status != platform::registry::Status::Ok) {
            throw std::runtime_error(platform::registry::describe(status));
        }
    }
}

bool WallpaperSetter::set_wallpaper(const QString& image_path, const QString& style) {
    try {
        const std::filesystem::path absolute = absolute_path(image_path);
        const QString text = from_utf8(absolute.u8string());
        // The overload with an error code does not throw on a failed query: a path that cannot be
        // examined is reported as not found.
        std::error_code ec;
        if (!std::filesystem::exists(absolute, ec)) {
            print_line(QStringLiteral("Erro: Arquivo não encontrado: ") + text);
            return false;
        }
        // The style and the wallpaper go to the user's settings together: one write of the hive.
        platform::registry::Batch desktop_values(DESKTOP_KEY);
        // A style that cannot be set is reported but does not stop the change: the inner handler
        // keeps the exception from the outer one, and the picture is still applied below.
        try {
            _set_wallpaper_style(style, desktop_values);
        } catch (const std::exception& error) {
            print_line(QStringLiteral("Erro ao definir estilo do papel de parede: ") +
                       exception_text(error));
        }
        const auto result = platform::desktop::apply_wallpaper(absolute, &desktop_values);
        switch (result.status) {
            case platform::desktop::ApplyStatus::Applied:
                print_line(QStringLiteral("Papel de parede definido com sucesso: ") + text);
                return true;
            case platform::desktop::ApplyStatus::Refused:
                print_line(QStringLiteral("Erro ao definir papel de parede"));
                return false;
            // Only this status leaves the switch, to reach the message below that adds the error
            // text from the result.
            case platform::desktop::ApplyStatus::Failed:
                break;
        }
        print_line(QStringLiteral("Erro ao configurar papel de parede: ") +
                   from_utf8(result.error));
    } catch (const std::exception& error) {
        print_line(QStringLiteral("Erro ao configurar papel de parede: ") + exception_text(error));
    }
    return false;
}

std::optional<QString> WallpaperSetter::get_current_wallpaper() {
    try {
        auto key = platform::registry::Key::open(DESKTOP_KEY, platform::registry::Access::Read);
        // Starts as the result of opening the key and is replaced by that of the read if the key
        // opened, so the message below describes the step that failed.
        platform::registry::Status status = key.status();
        std::optional<std::string> value;
        if (key.ok()) {
            value = key.read_string("Wallpaper", &status);
        }
        if (!value) {
            print_line(QStringLiteral("Erro ao obter papel de parede atual: ") +
                       from_utf8(platform::registry::describe(status)));
            return std::nullopt;
        }
        // An empty value means that no picture is set. That is not an error, so nothing is
        // printed.
        if (value->empty()) {
            return std::nullopt;
        }
        return from_utf8(*value);
    } catch (const std::exception& error) {
        print_line(QStringLiteral("Erro ao obter papel de parede atual: ") + exception_text(error));
        return std::nullopt;
    }
}

}  // namespace wallpaper
