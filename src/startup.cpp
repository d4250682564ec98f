// The startup program: at logon it checks and repairs every checkup module unattended and shows
// the progress in a small window that closes itself; the process always ends with code 0.

#include "common/program_start.h"
#include "common/screen_fit.h"
#include "common/services/logger.h"
#include "common/start_failure.h"
#include "common/theme.h"
#include "common/translations.h"
#include "common/window_icon.h"
#include "modules/checkup/startup/after_first_frame.h"
#include "modules/checkup/startup/font_preloader.h"
#include "modules/checkup/startup/startup_checkup_thread.h"
#include "modules/checkup/startup/startup_feedback.h"

#include <QApplication>

#include <cstdlib>
#include <optional>

namespace {

// How long a closing program waits for a module call in progress (a repair may be writing the
// wallpaper) before it ends anyway.
constexpr unsigned long WORKER_STOP_TIMEOUT_MS = 15000;

// Should the window not reach the screen, the checkup starts anyway after this long.
constexpr int FIRST_FRAME_WAIT_MS = 1000;

// Every step and the outcome of the worker's run appear in the window.
void show_progress_in(StartupFeedbackWindow& window, StartupCheckupThread& worker) {
    QObject::connect(&worker, &StartupCheckupThread::checking_module, &window,
                     &StartupFeedbackWindow::show_checking);
    QObject::connect(&worker, &StartupCheckupThread::fixing_module, &window,
                     &StartupFeedbackWindow::show_fixing);
    QObject::connect(&worker, &StartupCheckupThread::finished_success, &window,
                     &StartupFeedbackWindow::show_success);
    QObject::connect(&worker, &StartupCheckupThread::finished_partial, &window,
                     &StartupFeedbackWindow::show_partial_success);
    QObject::connect(&worker, &StartupCheckupThread::finished_error, &window,
                     &StartupFeedbackWindow::show_error);
}

}  // namespace

int main(int argc, char* argv[]) {
    start_windowed_program();
    enable_high_dpi_scaling();
    // A data folder or log file that cannot be set up ends the program before its window; the
    // reason is also shown in a message box.
    if (const std::optional<QString> failure = set_up_config_and_logging()) {
        return report_start_failure(*failure, argv[0]);
    }

    QApplication app(argc, argv);
    keep_windows_on_screen(app);
    install_qt_translations(app);
    QApplication::setStyle(QStringLiteral("Fusion"));
    app.setStyleSheet(Styles::global_app());

    // The window's fonts are looked up while its native window is being created.
    const FontPreloader fonts({Fonts::heading(10), Fonts::subheading(11), Fonts::caption(9)});
    StartupFeedbackWindow window;
    StartupCheckupThread worker;

    show_progress_in(window, worker);
    QObject::connect(&window, &StartupFeedbackWindow::closed, &app, &QApplication::quit);

    window.show();
    // The icon (which has no visible place on this window) and the checkup, whose repair
    // competes for the CPUs, come once the window's first frame is on screen.
    run_after_first_frame(
        window,
        [&worker] {
            set_window_icon();
            worker.start();
        },
        FIRST_FRAME_WAIT_MS);
    const int code = app.exec();

    // The window may close while a module is still being checked or repaired: let that call
    // finish, start nothing after it, then end.
    if (!worker.stop(WORKER_STOP_TIMEOUT_MS)) {
        logger_service().error(
            QStringLiteral("Checkup automático não terminou a tempo; encerrando o programa"));
        // A running QThread must not be destroyed; leave without running destructors.
        std::_Exit(code);
    }
    return code;
}
