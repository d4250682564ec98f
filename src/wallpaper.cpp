// Console program: checks the information wallpaper and repairs it unless it is in place.
// Exit status 0: in place or repaired, 1: failed, 2: usage error.

#include "common/program_start.h"
#include "common/translations.h"
#include "modules/wallpaper/main.h"
#include "platform/log_file.h"

#include <QCommandLineParser>
#include <QGuiApplication>

int main(int argc, char** argv) {
    prefer_offscreen_without_display();
    QGuiApplication app(argc, argv);
    install_qt_translations(app);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Módulo de Papel de Parede Tarvo-Ombral"));
    const QCommandLineOption help = parser.addHelpOption();
    QString usage_error;
    if (!parser.parse(QCoreApplication::arguments())) {
        usage_error = parser.errorText();
    } else if (!parser.positionalArguments().isEmpty()) {
        usage_error = QStringLiteral("Argumento não reconhecido: %1")
                          .arg(parser.positionalArguments().join(QLatin1Char(' ')));
    }
    if (!usage_error.isEmpty()) {
        platform::write_stderr(
            (usage_error + QStringLiteral("\n\n") + parser.helpText()).toStdString());
        return 2;
    }
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        platform::write_stdout(parser.helpText().toStdString());
        return 0;
    }
    // The data folders are set up only once the command line is valid.
    if (!load_config_and_logging()) {
        return 1;
    }
    return wallpaper::run_console();
}
