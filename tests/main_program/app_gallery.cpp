// Draws the main window, the solutions picker and every result dialog as the program shows them,
// and saves one picture of each: app-gallery <folder>. The window and the picker are also saved
// after a Tab (app-window-focus.png, app-picker-focus.png), with the keyboard focus mark.

#include "common/screen_fit.h"
#include "common/services/logger.h"
#include "common/services/solutions_service.h"
#include "common/theme.h"
#include "common/views/dialogs.h"
#include "common/views/main_window.h"
#include "common/views/solutions_dialog.h"
#include "config.h"
#include "support/check_results.h"
#include "support/ui_driving.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QPixmap>
#include <QTest>

#include <functional>
#include <iostream>
#include <memory>

namespace {

// Shows the widget, presses Tab `tabs` times in it, and saves it as app-{name}.png.
bool save(QWidget& widget, const QString& folder, const QString& name, int tabs = 0) {
    // The steps build on each other: the widget has to be shown and active before a key press can
    // reach its focus widget, and painted before it is grabbed. It is hidden again but not
    // destroyed, so the caller can save it a second time.
    widget.show();
    widget.raise();
    widget.activateWindow();
    QApplication::setActiveWindow(&widget);  // no window manager under Xvfb
    // Runs the event loop while waiting, so that showing, activation and painting get done.
    QTest::qWait(150);
    for (int i = 0; i < tabs; ++i) {
        // The focus widget is asked for again on each round, because the Tab before it has moved
        // the focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // Gives the focus mark time to be drawn.
    if (tabs > 0) {
        QTest::qWait(50);
    }
    const QString file = QDir(folder).filePath(QStringLiteral("app-%1.png").arg(name));
    // A failed save is printed and returned rather than ending the run, so the remaining pictures
    // are still made.
    const bool saved = widget.grab().save(file);
    std::cout << (saved ? "saved " : "FAILED ") << file.toStdString() << std::endl;
    widget.hide();
    return saved;
}

// Builds the map that the issues dialog takes from pairs of module name and outcome, where true
// means repaired: {{"a", true}, {"b", false}} is one success and one failure.
RepairMap repairs(std::initializer_list<std::pair<const char*, bool>> outcomes) {
    RepairMap map;
    for (const auto& [module, outcome] : outcomes) {
        map.set(QString::fromUtf8(module), outcome);
    }
    return map;
}

}  // namespace

// Exits with 0 when all pictures were saved, 1 when at least one failed and 2 when no folder was
// given.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: app-gallery <folder>" << std::endl;
        return 2;
    }
    config::load();
    logger_service();
    // As the programs start: scaled with the display, every window inside the screen.
    enable_high_dpi_scaling();
    // Comes after the scaling call because Qt reads its high-DPI settings while the application
    // object is being constructed.
    QApplication app(argc, argv);
    keep_windows_on_screen(app);
    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setFont(QFont(Fonts::FAMILY, 10));
    app.setStyleSheet(Styles::global_app());
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Creates missing parent folders too, and accepts a folder that already exists.
    QDir().mkpath(folder);

    // Collected with &=, which still calls save() after a failure; && would skip the rest.
    bool ok = true;
    // Parent of the picker and the dialogs below, so it is declared before them and outlives them.
    MainWindow window;
    ok &= save(window, folder, QStringLiteral("window"));
    ok &= save(window, folder, QStringLiteral("window-focus"), 1);
    // Follows each picture taken after a Tab, before the next widget is shown.
    ui_driving::use_the_mouse_again();

    SolutionsDialog picker(solutions_service().get_available_solutions(), &window);
    ok &= save(picker, folder, QStringLiteral("picker"));
    {
        // A second picker for the focus picture, in a block of its own so that it is gone before
        // the dialogs are drawn.
        SolutionsDialog focused(solutions_service().get_available_solutions(), &window);
        ok &= save(focused, folder, QStringLiteral("picker-focus"), 1);
        ui_driving::use_the_mouse_again();
    }

    // The dialogs below pick from this list by position: 0 is needs_update, 1 is warning, 2 is
    // error. Reordering it changes which case a picture shows.
    const QList<CheckResult> checks = {
        problem(QStringLiteral("needs_update"),
                QStringLiteral("Papel de parede não está configurado corretamente")),
        problem(QStringLiteral("warning"), QStringLiteral("Proxy diferente do esperado")),
        problem(QStringLiteral("error"), QStringLiteral("Falha ao ler o registro"))};

    // Holds a factory, so a dialog is built only when its turn comes. The lambdas capture by
    // reference, which works because the window and the checks outlive the loop.
    struct Shot {
        const char* name;
        std::function<std::unique_ptr<QDialog>()> make;
    };
    const Shot shots[] = {
        {"success", [&] { return std::make_unique<SuccessDialog>(&window); }},
        {"issues-none-failed",
         [&] { return std::make_unique<IssuesDialog>(&window, checks.mid(1, 1), RepairMap()); }},
        {"issues-all-fixed",
         [&] {
             // mid(0, 1) is the needs_update check alone, matched by one successful repair.
             return std::make_unique<IssuesDialog>(&window, checks.mid(0, 1),
                                                   repairs({{"wallpaper", true}}));
         }},
        {"issues-some-failed",
         [&] {
             // All three checks, with two of the three repairs successful.
             return std::make_unique<IssuesDialog>(
                 &window, checks, repairs({{"a", true}, {"b", false}, {"c", true}}));
         }},
        {"issues-all-failed",
         [&] {
             // Leaves out the warning at position 1, so two problems face two failed repairs.
             return std::make_unique<IssuesDialog>(&window,
                                                   QList<CheckResult>{checks[0], checks[2]},
                                                   repairs({{"a", false}, {"b", false}}));
         }},
        {"error",
         [&] {
             return std::make_unique<ErrorDialog>(
                 &window, QStringLiteral("Não foi possível executar a solução."));
         }},
        {"error-support-contact",
         [&] {
             // As built with -DTARVO_SUPPORT_CONTACT="Ramal 4321 · suporte@ombral.example".
             qputenv("TARVO_OMBRAL_SUPPORT_CONTACT", "Ramal 4321 · suporte@ombral.example");
             // Has to be built while the variable is set, hence the block with a local pointer
             // instead of a single return.
             auto dialog = std::make_unique<ErrorDialog>(
                 &window, QStringLiteral("Não foi possível executar a solução."));
             // Removed at once, so the dialogs built after this one do not see the contact.
             qunsetenv("TARVO_OMBRAL_SUPPORT_CONTACT");
             return dialog;
         }},
        {"info",
         [&] {
             return std::make_unique<InfoDialog>(
                 &window, QStringLiteral("Papel de Parede Atualizado"),
                 QStringLiteral("O papel de parede foi gerado e configurado com sucesso!\nAs "
                                "informações do sistema estão visíveis na tela."),
                 QStringLiteral("🖼️"));
         }},
        {"info-default-icon",
         [&] {
             // Without the fourth argument, which the entry above passes, the dialog falls back to
             // its default icon.
             return std::make_unique<InfoDialog>(
                 &window, QStringLiteral("Nenhuma solução disponível"),
                 QStringLiteral("Nenhuma solução de troubleshooting está disponível no momento."));
         }},
        {"about",
         [&] {
             return std::make_unique<AboutDialog>(config::APP_NAME, config::APP_VERSION, &window);
         }},
    };
    // Each dialog is destroyed at the end of its round, before the next is built.
    for (const Shot& shot : shots) {
        std::unique_ptr<QDialog> dialog = shot.make();
        ok &= save(*dialog, folder, QString::fromUtf8(shot.name));
    }
    return ok ? 0 : 1;
}
