// Console checkup: runs the full checkup once and reports the outcome as a notification and as
// the exit status (0: no problems, 1: problems or failure, 2: usage error).

#include "common/services/logger.h"
#include "common/translations.h"
#include "config.h"
#include "modules/checkup/main.h"
#include "platform/desktop.h"

#include <QGuiApplication>

#include <exception>
#include <iostream>
#include <memory>

int main(int argc, char** argv) {
    // The wallpaper repair draws text, which needs a GUI application; without a display Qt's
    // offscreen platform draws (the "minimal" one would silently draw no text).
    if (!platform::desktop::has_display() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    install_qt_translations(app);
    return checkup_console_main(QCoreApplication::arguments(), [](bool silent) {
        // A data folder or log file that cannot be set up ends the program before anything runs.
        try {
            config::load();
            logger_service();
        } catch (const std::exception& e) {
            std::cerr << e.what() << std::endl;
            return std::unique_ptr<CheckupModule>();
        }
        return std::make_unique<CheckupModule>(silent);
    });
}
