/*
 * Keeps the catalogue of solutions in a list and runs them by identifier. The default constructor
 * fills the list with three enabled entries, each holding a factory instead of a module, so a
 * module is created only when its solution is executed and is destroyed when that run ends.
 * execute_solution looks the entry up, copies what it needs, and turns an exception from the run
 * into a log record, a line on standard error and false.
 */
#include "common/services/solutions_service.h"
#include "common/feature_module.h"

#include "common/services/logger.h"

#include "modules/network_troubleshoot/main.h"
#include "modules/proxy_setup/config.h"
#include "modules/proxy_setup/main.h"
#include "modules/wallpaper/main.h"

#include <exception>
#include <iostream>
#include <stdexcept>
#include <utility>

// The reference stays valid for the whole process, since the logging service is never destroyed
// and never drops a child logger.
SolutionsService::SolutionsService() : logger_(get_logger(QStringLiteral("SolutionsService"))) {
    _load_solutions();
}

SolutionsService::SolutionsService(QList<SolutionEntry> entries)
    : solutions(std::move(entries)), logger_(get_logger(QStringLiteral("SolutionsService"))) {}

void SolutionsService::_load_solutions() {
    // An exception part-way keeps the entries appended so far and is only logged, so construction
    // goes on with a shorter catalogue.
    try {
        solutions.append({QStringLiteral("network_troubleshoot"),
                          QStringLiteral("Verificação de Cabos de Rede"),
                          QStringLiteral("Wizard passo-a-passo para diagnóstico de problemas de "
                                         "conectividade"),
                          module_factory<network_troubleshoot::NetworkTroubleshootModule>(), true,
                          QStringLiteral("🔌")});
        solutions.append(
            {QStringLiteral("wallpaper_fix"), QStringLiteral("Corrigir Papel de Parede"),
             QStringLiteral("Gera e configura o papel de parede com informações do "
                            "sistema"),
             module_factory<wallpaper::WallpaperModule>(), true, QStringLiteral("🖼️")});
        solutions.append(
            {QStringLiteral("proxy_setup"), QStringLiteral("Configurar Proxy"),
             QStringLiteral("Configura automaticamente o proxy de rede (%1:%2) no sistema")
                 .arg(proxy_setup::PROXY_HOST)
                 .arg(proxy_setup::PROXY_PORT),
             module_factory<proxy_setup::ProxySetupModule>(), true, QStringLiteral("🌐")});
        logger_.info(
            QStringLiteral("Carregadas %1 soluções de troubleshooting").arg(solutions.size()));
    } catch (const std::exception& error) {
        logger_.error(QStringLiteral("Erro ao carregar soluções: %1").arg(exception_text(error)));
    }
}

QList<SolutionEntry> SolutionsService::get_available_solutions() const {
    // Holds copies, so the caller's changes do not reach the catalogue; empty when nothing is
    // enabled.
    QList<SolutionEntry> available;
    for (const SolutionEntry& entry : solutions) {
        if (entry.enabled) {
            available.append(entry);
        }
    }
    logger_.debug(QStringLiteral("Retornando %1 soluções disponíveis").arg(available.size()));
    return available;
}

bool SolutionsService::execute_solution(const QString& solution_id) {
    // The first match wins: with a duplicate identifier the later entries are never run, even when
    // the first is disabled.
    const SolutionEntry* entry = nullptr;
    for (const SolutionEntry& candidate : solutions) {
        if (candidate.id == solution_id) {
            entry = &candidate;
            break;
        }
    }
    if (!entry) {
        logger_.error(QStringLiteral("Solução não encontrada: %1").arg(solution_id));
        return false;
    }
    if (!entry->enabled) {
        logger_.warning(QStringLiteral("Solução desabilitada: %1").arg(solution_id));
        return false;
    }

    // Copies: a wizard runs its own event loop, and nothing may pull the entry away meanwhile.
    const QString name = entry->name;
    const ModuleFactory factory = entry->module;
    logger_.info(QStringLiteral("Executando solução: %1").arg(name));
    QString failure;
    try {
        // Thrown to reach the handlers below, so a missing factory is reported the same way as a
        // module that throws.
        if (!factory) {
            throw std::runtime_error("a solução não tem módulo");
        }
        std::unique_ptr<FeatureModule> module = factory();
        if (!module) {
            throw std::runtime_error("o módulo da solução não pôde ser criado");
        }
        // A false here is an outcome, not an error: it is logged as 'False' at info level and
        // returned without an error record.
        const bool result = module->execute();
        // Both values go in one arg() call, so a name containing "%2" stays text; chained calls
        // would fill it in.
        logger_.info(QStringLiteral("Solução '%1' executada: %2")
                         .arg(name, result ? QStringLiteral("True") : QStringLiteral("False")));
        return result;
    } catch (const std::exception& error) {
        failure = exception_text(error);
    } catch (...) {
        failure = QStringLiteral("erro desconhecido");
    }
    logger_.error(QStringLiteral("Erro ao executar solução %1: %2").arg(solution_id, failure));
    std::cerr << "Erro ao executar solução " << solution_id.toStdString() << ": "
              << failure.toStdString() << std::endl;
    return false;
}

SolutionsService& solutions_service() {
    // Initialised once, even when several threads make the first call together.
    static SolutionsService instance;
    return instance;
}
