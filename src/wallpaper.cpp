// Console program: checks the information wallpaper and repairs it unless it is in place.

#include "common/services/logger.h"
#include "config.h"
#include "modules/wallpaper/main.h"
#include "platform/desktop.h"

#include <QGuiApplication>

int main(int argc, char** argv) {
    // Text drawing needs a GUI application; without a display Qt's offscreen platform draws
    // (the "minimal" one would silently draw no text).
    if (!platform::desktop::has_display() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    config::load();
    logger_service();
    QGuiApplication app(argc, argv);
    return wallpaper::run_console();
}
