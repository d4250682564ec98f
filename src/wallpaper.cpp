// Console program: checks the information wallpaper and repairs it unless it is in place.

#include "common/program_start.h"
#include "modules/wallpaper/main.h"

#include <QGuiApplication>

int main(int argc, char** argv) {
    start_console_program();
    if (!load_config_and_logging()) {
        return 1;
    }
    QGuiApplication app(argc, argv);
    return wallpaper::run_console();
}
