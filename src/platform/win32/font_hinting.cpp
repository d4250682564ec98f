#include "platform/font_hinting.h"

namespace platform::font_hinting {

// Without scaling, Qt draws with GDI, which hints fully; asking for full hinting keeps GDI.
Hinting unscaled() {
    return Hinting::full;
}

}  // namespace platform::font_hinting
