// Console run of the checkup engine: one full checkup with repair, then a summary.

#include "common/program_start.h"
#include "modules/checkup/services/checkup_service.h"

#include <QGuiApplication>

#include "platform/log_file.h"

int main(int argc, char** argv) {
    prefer_offscreen_without_display();
    if (!load_config_and_logging()) {
        return 1;
    }
    QGuiApplication app(argc, argv);
    CheckupService service;
    const CheckupReport report = service.run_full_checkup(true);

    platform::write_stdout(checkup_summary(report).toStdString());
    return 0;
}
