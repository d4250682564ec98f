/*
 * Shows the app installer dialog and reports whatever it throws to the log and to standard error,
 * so that a failing dialog does not end the caller.
 */
#include "modules/app_installer/main.h"
#include "common/feature_module.h"

#include "common/services/logger.h"
#include "modules/app_installer/views/apps_dialog.h"

#include <exception>
#include <iostream>

namespace app_installer {

AppInstallerModule::AppInstallerModule() : logger_(get_logger(QStringLiteral("AppInstaller"))) {}

void AppInstallerModule::execute(QWidget* parent) {
    logger_.info(QStringLiteral("Abrindo instalador de aplicativos..."));
    try {
        // Lives on the stack: exec() returns once the dialog is closed, and the dialog is
        // destroyed on leaving the block, by an exception too.
        AppsDialog dialog(parent);
        dialog.exec();
    } catch (const std::exception& e) {
        logger_.error(QStringLiteral("Erro ao abrir instalador: ") + exception_text(e));
        std::cerr << "Erro ao abrir instalador: " << exception_text(e).toStdString() << std::endl;
    } catch (...) {
        logger_.error(QStringLiteral("Erro ao abrir instalador: erro desconhecido"));
        std::cerr << "Erro ao abrir instalador: erro desconhecido" << std::endl;
    }
}

}  // namespace app_installer
