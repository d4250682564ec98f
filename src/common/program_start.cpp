/*
 * Prepares a process in two stages: the streams and Qt attributes before its Qt application
 * exists, then the configuration and the log. The stages share logging_ready and
 * qt_default_handler, which link set_up_config_and_logging() to the handler that
 * send_qt_messages_to_the_log() installs. Until the set-up succeeds, that handler discards Qt's
 * non-fatal messages; afterwards it passes them to the logger by severity.
 */
#include "common/program_start.h"
#include "common/feature_module.h"

#include "common/services/logger.h"
#include "config.h"
#include "platform/console.h"
#include "platform/log_file.h"

#include <QCommandLineParser>
#include <QtGlobal>

#include <atomic>
#include <exception>
#include <iostream>

void start_windowed_program() {
    platform::console::open_closed_standard_streams();
    // Windows puts a "?" into the title bar of every dialog unless told otherwise; none of ours
    // has help behind it.
    QCoreApplication::setAttribute(Qt::AA_DisableWindowContextHelpButton);
}

void start_console_program() {
    platform::console::open_closed_standard_streams();
    // Where the offscreen plugin is not deployed (the Windows package carries only the windows
    // one), Qt takes the next name of the list.
    qputenv("QT_QPA_PLATFORM", "offscreen;windows");
}

ConsoleArguments::ConsoleArguments(int argc, char** argv) {
    for (const std::string& argument : platform::console::arguments(argc, argv)) {
        all_.append(QString::fromStdString(argument));
    }
    // Keeps argv's usual form, a null pointer after the last entry. The name is borrowed from
    // main()'s argv, not copied.
    qt_argv_ = {argc > 0 ? argv[0] : nullptr, nullptr};
    qt_argc_ = argc > 0 ? 1 : 0;
}

int no_arguments_usage_error(const QStringList& arguments, const QString& description) {
    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    // mid(1) leaves out the program name: {"prog", "-x", "y"} is reported as "-x y".
    platform::write_stderr((QStringLiteral("Argumento não reconhecido: %1\n\n")
                                .arg(arguments.mid(1).join(QLatin1Char(' '))) +
                            parser.helpText())
                               .toStdString());
    return 2;
}

namespace {

// Atomic because Qt may report messages from other threads while the main one is still setting up.
std::atomic<bool> logging_ready{false};
QtMessageHandler qt_default_handler = nullptr;

void log_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        if (qt_default_handler) {
            qt_default_handler(type, context, message);  // Qt ends the program after it
        }
        return;
    }
    if (!logging_ready) {
        return;
    }
    const Logger& logger = get_logger();
    switch (type) {
        case QtDebugMsg:
            logger.debug(message);
            break;
        case QtInfoMsg:
            logger.info(message);
            break;
        case QtWarningMsg:
            logger.warning(message);
            break;
        // Critical messages land here; fatal ones have already returned above.
        default:
            logger.error(message);
            break;
    }
}

}  // namespace

void send_qt_messages_to_the_log() {
    // Call this once: a second call would store log_qt_message as its own predecessor, and a fatal
    // message would then recurse.
    qt_default_handler = qInstallMessageHandler(log_qt_message);
}

std::optional<QString> set_up_config_and_logging() {
    try {
        config::load();
        logger_service();
        // Set last, so a message raised while the configuration or the logger is starting cannot
        // call a half-built logger.
        logging_ready = true;
        return std::nullopt;
    } catch (const std::exception& e) {
        return exception_text(e);
    }
}

bool load_config_and_logging() {
    const std::optional<QString> failure = set_up_config_and_logging();
    if (failure) {
        std::cerr << failure->toStdString() << std::endl;
    }
    return !failure;
}
