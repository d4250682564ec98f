// Console run of the checkup engine: one full checkup with repair, then a summary. It takes no
// arguments: any argument is a usage error, answered before anything runs.

#include "common/program_start.h"
#include "common/translations.h"
#include "modules/checkup/services/checkup_service.h"

#include "platform/log_file.h"

#include <QGuiApplication>

int main(int argc, char** argv) {
    start_console_program();
    ConsoleArguments arguments(argc, argv);
    QGuiApplication app(arguments.qt_argc(), arguments.qt_argv());
    install_qt_translations(app);
    if (arguments.all().size() > 1) {
        return no_arguments_usage_error(
            arguments.all(),
            QStringLiteral("Executa um checkup completo, com correção automática, e mostra o "
                           "resumo. Não aceita argumentos."));
    }
    if (!load_config_and_logging()) {
        return 1;
    }
    CheckupService service;
    const CheckupReport report = service.run_full_checkup(true);

    platform::write_stdout(checkup_summary(report).toStdString());
    return 0;
}
