#pragma once

// The monitors connected to this workstation, as the desktop shows pictures on them.

#include <vector>

namespace platform::monitors {

struct Size {
    int width = 0;  // physical pixels
    int height = 0;
    bool operator==(const Size& other) const {
        return width == other.width && height == other.height;
    }
    bool operator<(const Size& other) const {
        return width != other.width ? width < other.width : height < other.height;
    }
};

// The size of every active monitor, in the system's order; empty when none can be found (no
// display server, it cannot be reached, or it has not answered within about two seconds).
// Never needs a display and never ends the process.
std::vector<Size> connected();

}  // namespace platform::monitors
