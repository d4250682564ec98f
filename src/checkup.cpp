// Console checkup: runs the full checkup once and reports the outcome as a notification and as
// the exit status (0: no problems, 1: problems or failure, 2: usage error).

#include "common/program_start.h"
#include "common/translations.h"
#include "modules/checkup/main.h"

#include <QGuiApplication>

#include <memory>

int main(int argc, char** argv) {
    prefer_offscreen_without_display();
    QGuiApplication app(argc, argv);
    install_qt_translations(app);
    // The configuration is loaded only once the command line is valid, so --help and usage
    // errors need no data folders.
    return checkup_console_main(QCoreApplication::arguments(), [](bool silent) {
        if (!load_config_and_logging()) {
            return std::unique_ptr<CheckupModule>();
        }
        return std::make_unique<CheckupModule>(silent);
    });
}
