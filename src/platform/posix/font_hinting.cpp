#include "platform/font_hinting.h"

namespace platform::font_hinting {

// Debian's fontconfig hints slightly unless told otherwise.
Hinting unscaled() {
    return Hinting::slight;
}

}  // namespace platform::font_hinting
