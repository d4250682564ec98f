// Entry of the main program: configuration and logging first, then the Qt application with the
// system's look, the main window, and a one-off background refresh of the application catalogue.

#include "common/program_start.h"
#include "common/screen_fit.h"
#include "common/services/github_assets_service.h"
#include "common/services/logger.h"
#include "common/services/solutions_service.h"
#include "common/start_failure.h"
#include "common/theme.h"
#include "common/translations.h"
#include "common/views/main_window.h"
#include "common/window_icon.h"
#include "config.h"
#include "modules/app_installer/services/catalog_service.h"

#include <QApplication>
#include <QDir>
#include <QFont>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <thread>

namespace {

std::atomic<bool> catalog_fetch_done{false};

// Refreshes APPS_DIR/catalog.csv once; any failure leaves the file as it was, silently.
void fetch_catalog_background() {
    try {
        github_assets::DownloadControl control;
        control.check_catalog = &app_installer::catalog_problem;
        github_assets::download_catalog(
            QDir(config::APPS_DIR()).filePath(QStringLiteral("catalog.csv")), 15, control);
    } catch (...) {
    }
    catalog_fetch_done = true;
}

}  // namespace

int main(int argc, char** argv) {
    start_windowed_program();
    enable_high_dpi_scaling();
    // A data folder or log file that cannot be set up ends the program before its window; the
    // reason is also shown in a message box.
    if (const std::optional<QString> failure = set_up_config_and_logging()) {
        return report_start_failure(*failure, argv[0]);
    }
    solutions_service();

    int exit_code = 0;
    {
        QApplication app(argc, argv);
        keep_windows_on_screen(app);
        install_qt_translations(app);
        QApplication::setStyle(QStringLiteral("Fusion"));
        QApplication::setFont(QFont(Fonts::FAMILY, 10));
        app.setStyleSheet(Styles::global_app());

        set_window_icon();

        MainWindow window;
        window.show();

        std::thread(fetch_catalog_background).detach();

        exit_code = app.exec();
    }

    // The catalogue fetch must not keep the process alive. While it still runs, leave without
    // the static destructors it may depend on (the log records are already written).
    if (!catalog_fetch_done) {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        std::_Exit(exit_code);
    }
    return exit_code;
}
