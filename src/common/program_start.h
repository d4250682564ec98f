#pragma once

// Start-up steps shared by the programs.

// Text drawing (the wallpaper repair) needs a GUI application. Without a display, Qt's offscreen
// platform is chosen, since the "minimal" one would silently draw no text. Call before the
// application object is created; an explicit QT_QPA_PLATFORM is left alone.
void prefer_offscreen_without_display();

// Loads the configuration (creating the data folders) and starts the logging service. A folder
// or log file that cannot be set up is printed on standard error and gives false: the program
// then ends before anything runs.
bool load_config_and_logging();
