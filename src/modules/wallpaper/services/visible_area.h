#pragma once

// Which part of the wallpaper the desktop shows. The style "fill" scales the picture to cover
// each monitor and crops the centred excess, so on a monitor of another shape than the picture
// its edges are cut off.

#include "platform/monitors.h"

#include <QRect>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

namespace wallpaper {

using MonitorSizes = std::vector<platform::monitors::Size>;

// The part of a picture of `picture` size that every monitor shows: the intersection of the
// centred crops, rounded to whole pixels. The whole picture when no monitor is known, or when
// every monitor has the picture's shape (a crop under half a pixel counts as none).
QRect visible_area(QSize picture, const MonitorSizes& monitors);

// A layout as recorded in the picture: "1280x1024,1920x1080", sorted, each size once.
QString layout_text(const MonitorSizes& monitors);
MonitorSizes parse_layout(const QString& text);

// The PNG text keyword under which the generated picture records its monitors.
inline const char* const MONITOR_LAYOUT_KEY = "Tarvo-Ombral-Monitors";

// What a generated PNG says about itself: its size and the layout it was made for (empty when it
// records none). Nothing when the file is not a PNG that can be read.
struct RecordedLayout {
    QSize picture;
    MonitorSizes monitors;
};
std::optional<RecordedLayout> read_recorded_layout(const QString& png_path);

}  // namespace wallpaper
