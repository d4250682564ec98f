// Draws the startup feedback window in each of its states and saves one PNG per state:
//   startup_gallery <output folder>
// Used to look at the window (docs/screenshots/startup-*.png); not part of the test suite.

#include "common/screen_fit.h"
#include "common/theme.h"
#include "modules/checkup/startup/startup_feedback.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTest>

#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

// Each state is a name paired with a callback that drives the window directly through its show_
// methods, so no checkup is started here. The loop shows a window, applies the callback, lets
// events run and grabs the result. The first picture that cannot be written ends the run with 1,
// leaving the later states undrawn.
int main(int argc, char* argv[]) {
    // As the programs start: scaled with the display, every window inside the screen.
    enable_high_dpi_scaling();
    QApplication app(argc, argv);
    keep_windows_on_screen(app);
    QApplication::setStyle(QStringLiteral("Fusion"));
    app.setStyleSheet(Styles::global_app());
    // The folder is not created here: if it is missing, the first save fails.
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());

    // The name becomes part of the file name, "partial" giving startup-partial.png, so a repeated
    // name would overwrite the earlier picture.
    const std::vector<std::pair<const char*, std::function<void(StartupFeedbackWindow&)>>> states =
        {
            {"starting", [](StartupFeedbackWindow&) {}},
            {"checking",
             [](StartupFeedbackWindow& w) {
                 w.show_checking(QStringLiteral("Papel de Parede"), 10);
             }},
            {"repairing",
             [](StartupFeedbackWindow& w) {
                 w.show_fixing(QStringLiteral("Papel de Parede"), 50);
             }},
            {"success",
             [](StartupFeedbackWindow& w) {
                 w.show_success(QStringLiteral("Sistema verificado com sucesso!"));
             }},
            {"success-repaired",
             [](StartupFeedbackWindow& w) {
                 w.show_success(QStringLiteral("1 problema(s) corrigido(s) com sucesso!"));
             }},
            {"partial", [](StartupFeedbackWindow& w) { w.show_partial_success(0, 1); }},
            {"error",
             [](StartupFeedbackWindow& w) {
                 w.show_error(QStringLiteral("Nenhum módulo disponível"));
             }},
            {"error-support-contact",
             [](StartupFeedbackWindow& w) {
                 // As built with -DTARVO_SUPPORT_CONTACT="Ramal 4321 · suporte@ombral.example".
                 qputenv("TARVO_OMBRAL_SUPPORT_CONTACT", "Ramal 4321 · suporte@ombral.example");
                 w.show_error(QStringLiteral("Nenhum módulo disponível"));
                 // The environment belongs to the whole process, so a state added after this one
                 // would otherwise inherit the contact.
                 qunsetenv("TARVO_OMBRAL_SUPPORT_CONTACT");
             }},
        };
    // A new window for each state keeps the text and progress of one out of the next.
    for (const auto& [name, enter] : states) {
        StartupFeedbackWindow window;
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) {
            std::fprintf(stderr, "the window was not shown\n");
        }
        enter(window);
        // qWait keeps the event loop running, which the animation needs to advance; a plain sleep
        // would freeze it.
        QTest::qWait(400);  // past the slide-up
        const QString file = out.filePath(QStringLiteral("startup-%1.png").arg(name));
        // grab() renders the widget itself, so other windows covering it do not appear in the
        // picture.
        if (!window.grab().save(file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
        std::printf("%s\n", qPrintable(file));
    }
    return 0;
}
