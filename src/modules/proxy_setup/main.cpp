/*
 * Runs the proxy wizard as a modal dialog and offers a check that opens no window. Both turn a
 * standard exception into a log entry and an ordinary return value: false from execute, an "error"
 * status from check. The wizard answers through its dialog code, while check compares what
 * ProxyService reads with PROXY_SERVER.
 */
#include "modules/proxy_setup/main.h"
#include "common/feature_module.h"

#include "common/services/logger.h"
#include "modules/proxy_setup/config.h"
#include "modules/proxy_setup/services/proxy_service.h"
#include "modules/proxy_setup/views/wizard_window.h"

#include <exception>
#include <iostream>
#include <typeinfo>

namespace proxy_setup {

namespace {

const QString kModuleName = QStringLiteral("Proxy Setup");

QString describe(const std::exception& error) {
    return exception_text(error);
}

// A null error stands for a thrown object that is not a std::exception, which has neither a type
// name nor a text to print.
void report_to_stderr(const char* where, const std::exception* error) {
    std::cerr << "Traceback: exception in " << where << ": "
              << (error ? typeid(*error).name() : "unknown exception");
    if (error) {
        std::cerr << ": " << error->what();
    }
    std::cerr << std::endl;
}

}  // namespace

ProxySetupModule::ProxySetupModule() : logger_(get_logger(QStringLiteral("ProxySetup"))) {}

bool ProxySetupModule::execute() {
    try {
        logger_.info(QStringLiteral("Iniciando wizard de configuração de proxy..."));
        int result = 0;
        {
            // The inner scope destroys the window before its result is logged.
            ProxyWizardWindow window;
            result = window.exec();
        }
        logger_.info(QStringLiteral("Wizard de proxy concluído com resultado: %1").arg(result));
        // Accepted means the user reached the end, even if the verification did not confirm the
        // proxy.
        return result == QDialog::Accepted;
    } catch (const std::exception& error) {
        logger_.error(QStringLiteral("Erro ao executar wizard de proxy: ") + describe(error));
        report_to_stderr("ProxySetupModule::execute", &error);
    } catch (...) {
        logger_.error(QStringLiteral("Erro ao executar wizard de proxy: exceção desconhecida"));
        report_to_stderr("ProxySetupModule::execute", nullptr);
    }
    return false;
}

CheckResult ProxySetupModule::check() {
    CheckResult result;
    result.module = kModuleName;
    try {
        // An empty string covers a proxy that is off, unset or unreadable, so these cases end as a
        // warning showing "nenhum"; the "error" status is left for exceptions.
        const QString current = ProxyService().get_current_proxy();
        if (current == PROXY_SERVER) {
            result.status = QStringLiteral("ok");
            result.message = QStringLiteral("Proxy configurado: ") + current;
        } else {
            result.status = QStringLiteral("warning");
            result.message = QStringLiteral("Proxy não configurado (atual: %1)")
                                 .arg(current.isEmpty() ? QStringLiteral("nenhum") : current);
        }
    } catch (const std::exception& error) {
        logger_.error(QStringLiteral("Erro ao verificar proxy: ") + describe(error));
        result.status = QStringLiteral("error");
        result.message = describe(error);
    }
    return result;
}

}  // namespace proxy_setup
