#include "common/program_start.h"

#include "common/services/logger.h"
#include "config.h"
#include "platform/desktop.h"

#include <QtGlobal>

#include <exception>
#include <iostream>

void prefer_offscreen_without_display() {
    if (!platform::desktop::has_display() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

bool load_config_and_logging() {
    try {
        config::load();
        logger_service();
        return true;
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return false;
    }
}
