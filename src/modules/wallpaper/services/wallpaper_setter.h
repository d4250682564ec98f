#pragma once

// Installs a picture as the current user's desktop wallpaper, with a display style, and reads
// back which file the desktop shows. Messages go to standard output only.

#include <QString>

#include <optional>

namespace platform::registry {
class Batch;
}

namespace wallpaper {

class WallpaperSetter {
public:
    // The action and flags of the SystemParametersInfoW call behind set_wallpaper.
    static constexpr unsigned SPI_SETDESKWALLPAPER = 20;
    static constexpr unsigned SPIF_UPDATEINIFILE = 1;
    static constexpr unsigned SPIF_SENDWININICHANGE = 2;

    struct Style {
        const char* name;
        const char* wallpaper_style;
        const char* tile_wallpaper;
    };
    // "fill", "fit", "stretch", "tile", "center", "span"; names compare without letter case and
    // anything else means "fill".
    static const Style STYLES[6];

    // A relative path is taken against the current folder (links, "." and ".." stay as given).
    static bool set_wallpaper(const QString& image_path,
                              const QString& style = QStringLiteral("fill"));
    // The `Wallpaper` value as stored; nullopt when absent, empty or unreadable.
    static std::optional<QString> get_current_wallpaper();

    // Sets the style's two values in `values` (a batch of "Control Panel\Desktop"); throws
    // std::runtime_error when they cannot be set.
    static void _set_wallpaper_style(const QString& style, platform::registry::Batch& values);
    static const Style& _style(const QString& name);
};

}  // namespace wallpaper
