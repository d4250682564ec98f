#pragma once

// The windowed programs' icon (title bar, task bar, Alt+Tab), from assets/images/icon.ico. Only
// a regular file is read: a FIFO at that name would be waited on for good. Without one the
// platform's default icon stays. Needs the application object.
void set_window_icon();
