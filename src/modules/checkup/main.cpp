/*
 * Runs one checkup through CheckupService and turns its outcome into log lines, desktop
 * notifications, console output and an exit status. The console entry parses the command line, has
 * the caller's maker build the module, runs it once and then writes either the JSON report or the
 * plain output. Inside the module, the mode decides whether repairs may run and which announcement
 * follows. Failures to build or run the module travel as text in the report's `error`, so the
 * output steps handle one type for success and failure alike.
 */
#include "modules/checkup/main.h"

#include "common/services/logger.h"
#include "modules/checkup/services/report_json.h"
#include "platform/console.h"
#include "platform/log_file.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QSysInfo>

#include <exception>
#include <iostream>
#include <utility>

namespace {

using platform::notifications::Duration;

}  // namespace

// Sets only `silent`, the first field of CheckupOptions. The other two keep their false defaults,
// so this form is not limited to checking.
CheckupModule::CheckupModule(bool silent_mode) : CheckupModule(CheckupOptions{silent_mode}) {}

CheckupModule::CheckupModule(const CheckupOptions& options)
    : CheckupModule(options, std::make_unique<CheckupService>(), &platform::notifications::show,
                    config::CHECKUP_CONFIG()) {}

CheckupModule::CheckupModule(const CheckupOptions& options, std::unique_ptr<CheckupService> service,
                             Notifier notifier, const config::CheckupConfig& settings)
    : silent_mode_(options.silent),
      check_only_(options.check_only),
      logger_(get_logger(QStringLiteral("CheckupModule"))),
      service_(std::move(service)),
      notifier_(std::move(notifier)),
      settings_(settings) {}

std::optional<CheckupReport> CheckupModule::run() {
    CheckupReport report = run_report();
    // The reason of the failure is dropped here; a caller that needs it has to use run_report()
    // instead.
    if (report.error) {
        return std::nullopt;
    }
    return report;
}

CheckupReport CheckupModule::run_report() {
    if (check_only_) {
        logger_.info(silent_mode_ ? QStringLiteral(
                                        "Executando verificação em modo silencioso (sem correções)")
                                  : QStringLiteral("Executando verificação (sem correções)"));
    } else {
        logger_.info(silent_mode_
                         ? QStringLiteral("Executando checkup em modo silencioso (startup)")
                         : QStringLiteral("Executando checkup"));
    }
    try {
        // Check-only rules out repairs whatever the settings say. Otherwise the setting decides,
        // and one that is not set counts as true.
        const bool repair = !check_only_ && settings_.auto_run_on_startup.value_or(true);
        CheckupReport report = service_->run_full_checkup(repair);
        if (check_only_) {
            _announce_findings(report);
        } else {
            _announce_repairs(report);
        }
        return report;
    } catch (...) {
        // Taken inside the handler, while the exception is still the current one. Besides the
        // service's exceptions this also covers those thrown while announcing, but not a
        // notification that fails, because _show_notification() keeps that to itself.
        const QString error = current_exception_text();
        logger_.error(QStringLiteral("Erro ao executar checkup: %1").arg(error));
        if (!silent_mode_) {
            if (check_only_) {
                _show_notification(
                    QStringLiteral("Erro na Verificação"),
                    QStringLiteral("Ocorreu um erro durante a verificação: %1").arg(error),
                    Duration::Long);
            } else {
                _show_notification(
                    QStringLiteral("Erro no Checkup"),
                    QStringLiteral("Ocorreu um erro durante o checkup: %1").arg(error),
                    Duration::Long);
            }
        }
        // Only `error` is filled in, so readers of the report have to test it before they trust
        // the issue count, as checkup_exit_status() and report_summary() do.
        CheckupReport failed;
        failed.error = error;
        return failed;
    }
}

void CheckupModule::_announce_repairs(const CheckupReport& report) {
    const int issues = report.issues_found;
    if (issues == 0) {
        logger_.info(QStringLiteral("Checkup concluído - sistema OK"));
        if (!silent_mode_) {
            _show_notification(QStringLiteral("Checkup Concluído"),
                               QStringLiteral("Sistema verificado com sucesso! Tudo está "
                                              "funcionando corretamente."),
                               Duration::Short);
        }
        return;
    }
    const int fixed = report.fixes_applied.count_true();
    logger_.warning(QStringLiteral("Checkup concluído - %1 problema(s), %2 corrigido(s)")
                        .arg(issues)
                        .arg(fixed));
    // Compares the successes with the repairs tried, not with the issues found. With 3 tried and 2
    // done, 2 < 3 shows the notification, in silent mode too, since someone has to act. With 3 of
    // 3 done, the log line above is the whole announcement. If no repair was tried, 0 < 0 is false
    // and nothing is shown.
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

// Nothing is repaired, so no repair can fail: silent mode shows nothing at all.
void CheckupModule::_announce_findings(const CheckupReport& report) {
    const int issues = report.issues_found;
    if (issues == 0) {
        logger_.info(QStringLiteral("Verificação concluída - sistema OK"));
        if (!silent_mode_) {
            _show_notification(QStringLiteral("Verificação Concluída"),
                               QStringLiteral("Sistema verificado com sucesso! Nenhum problema "
                                              "encontrado."),
                               Duration::Short);
        }
        return;
    }
    logger_.warning(QStringLiteral("Verificação concluída - %1 problema(s) encontrado(s), "
                                   "nenhuma correção aplicada")
                        .arg(issues));
    if (!silent_mode_) {
        _show_notification(QStringLiteral("Verificação - Atenção Necessária"),
                           QStringLiteral("%1 problema(s) encontrado(s). Nenhuma correção "
                                          "aplicada.\nAbra o Tarvo-Ombral para mais detalhes.")
                               .arg(issues),
                           Duration::Long);
    }
}

// The notifier can fail in two ways, by returning a reason or by throwing, and both end as a log
// line. Letting an exception out would land in the handler of run_report() and turn a finished
// checkup into a failed one.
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

// Repairs do not lower `issues_found`, so a run that found two problems and fixed both still gives
// 1. An empty optional and a report with `error` set give 1 as well. The operands are in order:
// the report is read only once it is known to exist.
int checkup_exit_status(const std::optional<CheckupReport>& report) {
    return report && !report->error && report->issues_found == 0 ? 0 : 1;
}

namespace {

struct ParsedCommandLine {
    CheckupOptions options;
    bool help = false;
    QString usage_error;
    QString help_text;
};

// Only gathers what the line asks for and prints nothing; checkup_console_main() decides what
// wins. The help text is filled in every time, because a usage error prints it too.
ParsedCommandLine parse_command_line(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Módulo de Checkup Tarvo-Ombral"));
    // Qt's own help option would also offer --help-all for options of Qt that this program
    // does not take.
    const QCommandLineOption help(
        {QStringLiteral("h"), QStringLiteral("help")},
        QCoreApplication::translate("QCommandLineParser", "Displays help on commandline options."));
    const QCommandLineOption silent(QStringLiteral("silent"),
                                    QStringLiteral("Executa em modo silencioso (para startup)"));
    const QCommandLineOption check_only(QStringLiteral("check-only"),
                                        QStringLiteral("Apenas verifica, sem corrigir nada"));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("Escreve o relatório em JSON na saída padrão"));
    parser.addOptions({help, silent, check_only, json});

    ParsedCommandLine parsed;
    // parse() reports a bad line through its result, whereas process() would print and end the
    // program itself, leaving no chance to return status 2. Positional arguments are no error to
    // Qt, so they are refused separately.
    if (!parser.parse(arguments)) {
        parsed.usage_error = parser.errorText();
    } else if (!parser.positionalArguments().isEmpty()) {
        parsed.usage_error = QStringLiteral("Argumento não reconhecido: %1")
                                 .arg(parser.positionalArguments().join(QLatin1Char(' ')));
    }
    // Read even after a usage error, so that --help next to an unknown option still shows the
    // help.
    parsed.help = parser.isSet(help);
    // Filled by position: the order has to stay that of the fields in CheckupOptions (silent,
    // check_only, json), all of them bool, so a swap would compile without complaint.
    parsed.options = {parser.isSet(silent), parser.isSet(check_only), parser.isSet(json)};
    parsed.help_text = parser.helpText();
    return parsed;
}

// Runs the module made for `options`; the failure to make it becomes the error report.
CheckupReport run_module(const CheckupOptions& options, const CheckupModuleMaker& make_module) {
    // Declared outside the try block so that only the making is guarded. run_report() needs no
    // guard here, as it turns the exceptions of the checkup into an error report by itself.
    std::unique_ptr<CheckupModule> module;
    try {
        module = make_module(options);
    } catch (...) {
        CheckupReport failed;
        failed.error = current_exception_text();
        return failed;
    }
    return module->run_report();
}

// A run that failed says why on standard error, where device-management services look for a
// script's failure; a run that did not fail writes nothing there.
void tell_failure(const CheckupReport& report) {
    if (report.error) {
        platform::write_stderr(report.error->toStdString() + "\n");
    }
}

// With --json: the report is all there is on standard output. A report that cannot be written
// there is a failure of the run.
int run_with_json(const CheckupOptions& options, const CheckupModuleMaker& make_module) {
    // Text already buffered in std::cout has to leave before the output is reserved, or it would
    // share the fate of what the run prints.
    std::cout.flush();
    const std::unique_ptr<platform::console::ReservedOutput> out =
        platform::console::ReservedOutput::reserve();
    // Built before the run, so the report carries the time at which the checkup started, not the
    // time it ended.
    const ReportContext context{QSysInfo::machineHostName(), QDateTime::currentDateTime(),
                                options.check_only};
    const CheckupReport report = run_module(options, make_module);
    // Pushes out what the run left in the buffer while `out` still holds the reservation. Left for
    // later, it could come out on the real standard output next to the JSON line.
    std::cout.flush();
    tell_failure(report);
    const QByteArray json = report_json(report, context);
    // Stands as the reason when `out` is null, since write() is then not called; a failed write
    // gets the address of this string to put its own reason there.
    std::string error = "a saída padrão não está aberta";
    if (!out ||
        !out->write(std::string_view(json.constData(), static_cast<size_t>(json.size())), &error)) {
        platform::write_stderr("Não foi possível escrever o relatório na saída padrão: " + error +
                               "\n");
        return 1;
    }
    // A report of a failed run is still written as JSON, and the status becomes 1 here because
    // `error` is set.
    return checkup_exit_status(report);
}

}  // namespace

int checkup_console_main(const QStringList& arguments, const CheckupModuleMaker& make_module) {
    const ParsedCommandLine parsed = parse_command_line(arguments);
    // The help option wins over anything else on the line, as with the usual parsers.
    if (parsed.help) {
        platform::write_stdout(parsed.help_text.toStdString());
        return 0;
    }
    if (!parsed.usage_error.isEmpty()) {
        // Through the console's UTF-16 interface where there is one: accents in any code page.
        platform::write_stderr(
            (parsed.usage_error + QStringLiteral("\n\n") + parsed.help_text).toStdString());
        return 2;
    }

    // Tested before `silent`: with both options the summary line is left out, so standard output
    // holds the JSON line alone, while the module still runs silently.
    if (parsed.options.json) {
        return run_with_json(parsed.options, make_module);
    }
    const CheckupReport report = run_module(parsed.options, make_module);
    tell_failure(report);
    if (parsed.options.silent) {
        // The last line of the output is what a device-management service shows of the run.
        std::cout.flush();
        platform::write_stdout(
            (report_summary(report, parsed.options.check_only) + QLatin1Char('\n')).toStdString());
    }
    return checkup_exit_status(report);
}
