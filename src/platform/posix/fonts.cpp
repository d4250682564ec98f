#include "platform/fonts.h"

namespace platform::fonts {

// Where Debian's font packages put them (fonts-liberation2, fonts-liberation, fonts-dejavu-core).
std::vector<std::filesystem::path> stand_ins() {
    return {"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
            "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
            "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
}

}  // namespace platform::fonts
