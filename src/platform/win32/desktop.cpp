#include "platform/desktop.h"

#include "platform/error_text.h"

#include <windows.h>

#include <string>

namespace platform::desktop {

// The registry has taken the values of `together` already, one by one.
ApplyResult apply_wallpaper(const std::filesystem::path& image, registry::Batch*) {
    std::wstring path = image.wstring();
    if (SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, path.data(),
                              SPIF_UPDATEINIFILE | SPIF_SENDWININICHANGE)) {
        return {ApplyStatus::Applied, {}};
    }
    return {ApplyStatus::Refused, native_error_text(GetLastError())};
}

bool has_display() {
    return true;
}

}  // namespace platform::desktop
