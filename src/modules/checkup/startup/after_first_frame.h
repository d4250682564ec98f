#pragma once

// Start-up work that need not precede a window's first frame waits until that frame is drawn.

#include <QWidget>

#include <functional>

// Runs `work` once, on the event loop's next turn after the shown `window` was first exposed:
// its content is drawn and handed to the screen while that exposure is handled, so the work no
// longer delays it. Runs it after `fallback_ms` instead should the window not be exposed by
// then (a screen that is locked or off), so the work is never lost.
void run_after_first_frame(QWidget& window, std::function<void()> work, int fallback_ms);
