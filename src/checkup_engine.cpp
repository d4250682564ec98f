// Console run of the checkup engine: one full checkup with repair, then a summary.

#include "common/services/logger.h"
#include "config.h"
#include "modules/checkup/services/checkup_service.h"
#include "platform/desktop.h"

#include <QGuiApplication>

#include <cstdio>
#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    // The wallpaper repair draws text, which needs a GUI application; without a display Qt's
    // offscreen platform draws (the "minimal" one would silently draw no text).
    if (!platform::desktop::has_display() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // A data folder or log file that cannot be set up ends the program before anything runs.
    try {
        config::load();
        logger_service();
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }

    QGuiApplication app(argc, argv);
    CheckupService service;
    const CheckupReport report = service.run_full_checkup(true);

    std::fflush(stdout);
    std::cout << checkup_summary(report).toStdString() << std::flush;
    return 0;
}
