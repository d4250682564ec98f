#include "platform/desktop.h"

#include "platform/error_text.h"

#include <windows.h>

#include <string>

namespace platform::desktop {

ApplyResult apply_wallpaper(const std::filesystem::path& image) {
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
