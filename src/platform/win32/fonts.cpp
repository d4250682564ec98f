#include "platform/fonts.h"

namespace platform::fonts {

// The Windows font folder is the system's own: nothing stands in for it.
std::vector<std::filesystem::path> stand_ins() {
    return {};
}

}  // namespace platform::fonts
