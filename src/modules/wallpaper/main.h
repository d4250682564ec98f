#pragma once

// The feature module that keeps the information wallpaper on the desktop.

#include "common/feature_module.h"
#include "modules/wallpaper/services/image_generator.h"
#include "modules/wallpaper/services/system_info.h"
#include "modules/wallpaper/services/visible_area.h"
#include "modules/wallpaper/services/wallpaper_setter.h"

#include <QObject>

#include <functional>
#include <memory>

namespace wallpaper {

class WallpaperModule : public FeatureModule {
public:
    WallpaperModule();

    // "ok" when the desktop shows the generated file (also through a link or another spelling of
    // its path) and the file was made for the monitors now connected, "needs_update" otherwise,
    // "error" when the check itself failed.
    CheckResult check() override;
    // Collects the facts, renders the picture and installs it; prints its steps.
    bool execute() override;

    SystemInfoCollector system_info;
    ImageGenerator image_generator;
    WallpaperSetter wallpaper_setter;
    // Where the sizes of the connected monitors come from.
    std::function<MonitorSizes()> connected_monitors;
};

// The module's console entry: check, then repair unless the check says "ok". Returns the exit
// code (0 or 1). The check needs no application object; `drawing_application` makes the one
// that Qt's text drawing needs, only when a repair draws through it.
int run_console(const std::function<std::unique_ptr<QObject>()>& drawing_application);

}  // namespace wallpaper
