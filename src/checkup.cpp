// Console checkup: runs the full checkup (or only its checks) once and reports the outcome as a
// notification, optionally as JSON, and as the exit status (0: no problems, 1: problems or
// failure, 2: usage error).

#include "common/program_start.h"
#include "common/translations.h"
#include "modules/checkup/main.h"

#include <QGuiApplication>

#include <memory>
#include <stdexcept>

int main(int argc, char** argv) {
    start_console_program();
    send_qt_messages_to_the_log();
    ConsoleArguments arguments(argc, argv);
    QGuiApplication app(arguments.qt_argc(), arguments.qt_argv());
    install_qt_translations(app);
    // The configuration is loaded only once the command line is valid, so --help and usage
    // errors need no data folders.
    return checkup_console_main(arguments.all(), [](const CheckupOptions& options) {
        if (const std::optional<QString> failure = set_up_config_and_logging()) {
            throw std::runtime_error(failure->toStdString());
        }
        return std::make_unique<CheckupModule>(options);
    });
}
