#include "modules/checkup/main.h"

#include "common/services/logger.h"
#include "platform/log_file.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <exception>
#include <utility>

namespace {

using platform::notifications::Duration;

}  // namespace

CheckupModule::CheckupModule(bool silent_mode)
    : CheckupModule(silent_mode, std::make_unique<CheckupService>(), &platform::notifications::show,
                    config::CHECKUP_CONFIG()) {}

CheckupModule::CheckupModule(bool silent_mode, std::unique_ptr<CheckupService> service,
                             Notifier notifier, const config::CheckupConfig& settings)
    : silent_mode_(silent_mode),
      logger_(get_logger(QStringLiteral("CheckupModule"))),
      service_(std::move(service)),
      notifier_(std::move(notifier)),
      settings_(settings) {}

std::optional<CheckupReport> CheckupModule::run() {
    logger_.info(silent_mode_ ? QStringLiteral("Executando checkup em modo silencioso (startup)")
                              : QStringLiteral("Executando checkup"));
    try {
        CheckupReport report =
            service_->run_full_checkup(settings_.auto_run_on_startup.value_or(true));
        const int issues = report.issues_found;
        if (issues == 0) {
            logger_.info(QStringLiteral("Checkup concluído - sistema OK"));
            if (!silent_mode_) {
                _show_notification(QStringLiteral("Checkup Concluído"),
                                   QStringLiteral("Sistema verificado com sucesso! Tudo está "
                                                  "funcionando corretamente."),
                                   Duration::Short);
            }
        } else {
            const int fixed = report.fixes_applied.count_true();
            logger_.warning(QStringLiteral("Checkup concluído - %1 problema(s), %2 corrigido(s)")
                                .arg(issues)
                                .arg(fixed));
            if (fixed < report.fixes_applied.size()) {
                _show_notification(QStringLiteral("Checkup - Atenção Necessária"),
                                   QStringLiteral("%1 problema(s) detectado(s). %2 corrigido(s) "
                                                  "automaticamente.\nAbra o Tarvo-Ombral para "
                                                  "mais detalhes.")
                                       .arg(issues)
                                       .arg(fixed),
                                   Duration::Long);
            }
        }
        return report;
    } catch (...) {
        const QString error = current_exception_text();
        logger_.error(QStringLiteral("Erro ao executar checkup: %1").arg(error));
        if (!silent_mode_) {
            _show_notification(QStringLiteral("Erro no Checkup"),
                               QStringLiteral("Ocorreu um erro durante o checkup: %1").arg(error),
                               Duration::Long);
        }
        return std::nullopt;
    }
}

void CheckupModule::_show_notification(const QString& title, const QString& message,
                                       Duration duration) {
    try {
        platform::notifications::Notification notification;
        notification.app_id = NOTIFICATION_APP_ID.toStdString();
        notification.title = title.toStdString();
        notification.message = message.toStdString();
        notification.duration = duration;
        notification.default_sound = true;
        notification.loop_sound = false;
        const std::optional<std::string> error = notifier_(notification);
        if (error) {
            logger_.error(QStringLiteral("Erro ao mostrar notificação: %1")
                              .arg(QString::fromStdString(*error)));
        }
    } catch (...) {
        logger_.error(
            QStringLiteral("Erro ao mostrar notificação: %1").arg(current_exception_text()));
    }
}

int checkup_exit_status(const std::optional<CheckupReport>& report) {
    return report && !report->error && report->issues_found == 0 ? 0 : 1;
}

int checkup_console_main(
    const QStringList& arguments,
    const std::function<std::unique_ptr<CheckupModule>(bool silent)>& make_module) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Módulo de Checkup Tarvo-Ombral"));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption silent(QStringLiteral("silent"),
                                    QStringLiteral("Executa em modo silencioso (para startup)"));
    parser.addOption(silent);

    QString usage_error;
    if (!parser.parse(arguments)) {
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
    // --help-all comes with the help option; there are no further options to show.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        platform::write_stdout(parser.helpText().toStdString());
        return 0;
    }

    std::unique_ptr<CheckupModule> module = make_module(parser.isSet(silent));
    if (!module) {
        return 1;
    }
    return checkup_exit_status(module->run());
}
