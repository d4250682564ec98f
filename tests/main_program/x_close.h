#pragma once

// Asks a window to close the way a window manager does (WM_DELETE_WINDOW), so the program sees
// an ordinary close request.

#include <string>

namespace x_close {

bool request_close(const std::string& display, unsigned long window);

}  // namespace x_close
