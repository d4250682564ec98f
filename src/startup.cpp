// The startup program: at logon it checks and repairs every checkup module unattended and shows
// the progress in a small window that closes itself; the process always ends with code 0.

#include "common/program_start.h"
#include "common/services/logger.h"
#include "common/start_failure.h"
#include "common/theme.h"
#include "common/translations.h"
#include "config.h"
#include "modules/checkup/startup/startup_checkup_thread.h"
#include "modules/checkup/startup/startup_feedback.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QIcon>
#include <QObject>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

// How long a closing program waits for a module call in progress (a repair may be writing the
// wallpaper) before it ends anyway.
constexpr unsigned long WORKER_STOP_TIMEOUT_MS = 15000;

// With the test hook TARVO_REPORT_FIRST_SHOW set, prints the steady-clock time of the window's
// first show event to standard error, for the start-up benchmark.
class FirstShowReporter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            std::fprintf(stderr, "first-show-ns %lld\n",
                         static_cast<long long>(
                             std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
            std::fflush(stderr);
            watched->removeEventFilter(this);
        }
        return false;
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    start_windowed_program();
    // A data folder or log file that cannot be set up ends the program before its window; the
    // reason is also shown in a message box.
    if (const std::optional<QString> failure = set_up_config_and_logging()) {
        return report_start_failure(*failure, argv[0]);
    }

    QApplication app(argc, argv);
    install_qt_translations(app);
    QApplication::setStyle(QStringLiteral("Fusion"));
    app.setStyleSheet(Styles::global_app());

    const QString icon_path =
        QDir(config::ASSETS_DIR()).filePath(QStringLiteral("images/icon.ico"));
    if (QFileInfo::exists(icon_path)) {
        QApplication::setWindowIcon(QIcon(icon_path));
    }

    StartupFeedbackWindow window;
    StartupCheckupThread worker;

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
    QObject::connect(&window, &StartupFeedbackWindow::closed, &app, &QApplication::quit);

    FirstShowReporter reporter;
    if (!config::test_hook("TARVO_REPORT_FIRST_SHOW").isEmpty()) {
        window.installEventFilter(&reporter);
    }

    window.show();
    worker.start();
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
