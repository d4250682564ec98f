// Console program: checks the information wallpaper and repairs it unless it is in place. It takes
// no arguments: any argument is a usage error, answered before anything runs.

#include "common/program_start.h"
#include "common/translations.h"
#include "modules/wallpaper/main.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <memory>

namespace {

int usage_error(ConsoleArguments& arguments) {
    QCoreApplication app(arguments.qt_argc(), arguments.qt_argv());
    install_qt_translations(app);
    return no_arguments_usage_error(
        arguments.all(),
        QStringLiteral("Verifica o papel de parede informativo e o corrige quando não está "
                       "aplicado. Não aceita argumentos."));
}

}  // namespace

int main(int argc, char** argv) {
    start_console_program();
    // Qt takes no options of its own from the command line either.
    ConsoleArguments arguments(argc, argv);
    if (arguments.all().size() > 1) {
        return usage_error(arguments);
    }
    if (!load_config_and_logging()) {
        return 1;
    }
    return wallpaper::run_console([&]() -> std::unique_ptr<QObject> {
        return std::make_unique<QGuiApplication>(arguments.qt_argc(), arguments.qt_argv());
    });
}
