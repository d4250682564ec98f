// Console run of the checkup engine: one full checkup with repair, then a summary.

#include "common/services/logger.h"
#include "config.h"
#include "modules/checkup/services/checkup_service.h"

#include <cstdio>
#include <exception>
#include <iostream>

int main() {
    // A data folder or log file that cannot be set up ends the program before anything runs.
    try {
        config::load();
        logger_service();
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }

    CheckupService service;
    const CheckupReport report = service.run_full_checkup(true);

    std::fflush(stdout);
    std::cout << checkup_summary(report).toStdString() << std::flush;
    return 0;
}
