// Console program: checks the information wallpaper and repairs it unless it is in place.

#include "common/program_start.h"
#include "modules/wallpaper/main.h"

#include <QGuiApplication>

#include <memory>

int main(int argc, char** argv) {
    start_console_program();
    // The program takes no options, and Qt takes none of its own from the command line either.
    ConsoleArguments arguments(argc, argv);
    if (!load_config_and_logging()) {
        return 1;
    }
    return wallpaper::run_console([&]() -> std::unique_ptr<QObject> {
        return std::make_unique<QGuiApplication>(arguments.qt_argc(), arguments.qt_argv());
    });
}
