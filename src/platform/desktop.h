#pragma once

// The current user's desktop: installing an image as the wallpaper. On Windows this is the window
// system itself; elsewhere the path is only recorded in the user's hive (see posix/desktop.cpp).

#include "platform/registry.h"

#include <filesystem>
#include <string>

namespace platform::desktop {

enum class ApplyStatus {
    Applied,  // the desktop shows the image and keeps it as the user's wallpaper
    Refused,  // the system answered "no" (missing file, not an image, ...)
    Failed,   // the facility itself could not be reached; `error` tells why
};

struct ApplyResult {
    ApplyStatus status = ApplyStatus::Failed;
    std::string error;  // UTF-8, empty when applied
};

// Installs `image` (an absolute path) as the desktop wallpaper and stores it in the user profile,
// so that the `Wallpaper` value under "Control Panel\Desktop" names it afterwards. Values set in
// `together` (a batch of that same key, such as the display style) reach the hive with it, in one
// write where the hive is our own file; they are written also when the image is refused.
ApplyResult apply_wallpaper(const std::filesystem::path& image,
                            registry::Batch* together = nullptr);

// False when no graphical session can be reached (a console on a machine without a display
// server); programs then draw on Qt's offscreen platform.
bool has_display();

}  // namespace platform::desktop
