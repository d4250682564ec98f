#include "platform/monitors.h"

#include <windows.h>

namespace platform::monitors {
namespace {

BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info)) {
        // The monitor rectangle is scaled for a process that is not DPI-aware; the display's
        // current mode is always in physical pixels.
        DEVMODEW mode{};
        mode.dmSize = sizeof mode;
        auto* sizes = reinterpret_cast<std::vector<Size>*>(data);
        if (EnumDisplaySettingsW(info.szDevice, ENUM_CURRENT_SETTINGS, &mode) &&
            mode.dmPelsWidth > 0 && mode.dmPelsHeight > 0) {
            sizes->push_back(
                {static_cast<int>(mode.dmPelsWidth), static_cast<int>(mode.dmPelsHeight)});
        } else {
            sizes->push_back({info.rcMonitor.right - info.rcMonitor.left,
                              info.rcMonitor.bottom - info.rcMonitor.top});
        }
    }
    return TRUE;
}

}  // namespace

std::vector<Size> connected() {
    std::vector<Size> sizes;
    if (!EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&sizes))) {
        sizes.clear();
    }
    return sizes;
}

}  // namespace platform::monitors
