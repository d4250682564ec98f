/*
 * Connects the program's module interface to the wizard window and the connectivity checker.
 * execute() opens the wizard modally and turns its dialog result into a bool, while check() asks a
 * new NetworkChecker directly and fills in a CheckResult. Both catch std::exception, so such a
 * failure is logged and comes back as false or as an "error" result.
 */
#include "modules/network_troubleshoot/main.h"

#include "common/services/logger.h"
#include "modules/network_troubleshoot/services/network_checker.h"
#include "modules/network_troubleshoot/views/wizard_window.h"

#include <exception>
#include <iostream>
#include <typeinfo>

namespace network_troubleshoot {

namespace {

const QString MODULE_NAME = QStringLiteral("Network Troubleshoot");

// Because std::exception is polymorphic, typeid on the reference names the class actually thrown,
// not the base; how that name is spelled depends on the compiler.
void print_failure(const char* where, const std::exception& error) {
    std::cerr << "Traceback (" << where << "): " << typeid(error).name() << ": " << error.what()
              << std::endl;
}

}  // namespace

NetworkTroubleshootModule::NetworkTroubleshootModule()
    : logger_(get_logger(QStringLiteral("NetworkTroubleshoot"))) {}

bool NetworkTroubleshootModule::execute() {
    try {
        logger_.info(QStringLiteral("Iniciando wizard de troubleshooting de rede..."));
        WizardWindow window;
        const int result = window.exec();
        logger_.info(QStringLiteral("Wizard concluído com resultado: %1").arg(result));
        // A cancelled wizard gives false, the same value as a caught exception; only the log tells
        // the two apart.
        return result == QDialog::Accepted;
    } catch (const std::exception& error) {
        logger_.error(
            QStringLiteral("Erro ao executar wizard: %1").arg(QString::fromUtf8(error.what())));
        print_failure("NetworkTroubleshootModule::execute", error);
    }
    return false;
}

CheckResult NetworkTroubleshootModule::check() {
    CheckResult result;
    result.module = MODULE_NAME;
    try {
        // This checker has no stop flag, so the call blocks until every test host has been tried.
        const bool online = NetworkChecker().check_internet_connectivity();
        result.status = online ? QStringLiteral("ok") : QStringLiteral("error");
        result.message =
            online ? QStringLiteral("Conectividade OK") : QStringLiteral("Sem conectividade");
    } catch (const std::exception& error) {
        const QString description = QString::fromUtf8(error.what());
        logger_.error(QStringLiteral("Erro ao verificar conectividade: %1").arg(description));
        result.status = QStringLiteral("error");
        result.message = description;
    }
    return result;
}

}  // namespace network_troubleshoot
