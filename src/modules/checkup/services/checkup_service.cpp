/*
 * Keeps the list of checkable modules and runs them: first every enabled one is checked, then, if
 * allowed, those with a repairable status are executed. The two phases are linked only by the
 * results, whose module id leads fix_issues() back to the registry entry. Each phase makes its own
 * module objects and catches exceptions per module, so one failing module does not stop the
 * others.
 */
#include "modules/checkup/services/checkup_service.h"

#include "common/services/logger.h"
#include "modules/wallpaper/main.h"

#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

// The status words compared with what the modules return. Only "ok" is no issue; "needs_update"
// and "error" are also repaired; "unknown" stands in for a missing status or module id.
const QString kOk = QStringLiteral("ok");
const QString kNeedsUpdate = QStringLiteral("needs_update");
const QString kError = QStringLiteral("error");
const QString kUnknown = QStringLiteral("unknown");

}  // namespace

CheckupService::CheckupService() : logger_(get_logger(QStringLiteral("CheckupService"))) {
    _register_modules();
}

CheckupService::CheckupService(QList<CheckupEntry> registry)
    : modules(std::move(registry)), logger_(get_logger(QStringLiteral("CheckupService"))) {
    logger_.info(QStringLiteral("Carregados %1 módulos de checkup").arg(modules.size()));
}

// A module that cannot be registered is logged and the exception ends here, so the service itself
// is still constructed.
void CheckupService::_register_modules() {
    try {
        modules.append({QStringLiteral("wallpaper"), QStringLiteral("Papel de Parede"),
                        module_factory<wallpaper::WallpaperModule>(), true});
        logger_.info(QStringLiteral("Carregados %1 módulos de checkup").arg(modules.size()));
    } catch (...) {
        logger_.error(QStringLiteral("Erro ao carregar módulos: %1").arg(current_exception_text()));
    }
}

// Gives one result per enabled entry, in registry order; a disabled entry leaves no trace in the
// results.
QList<CheckResult> CheckupService::run_checks() {
    logger_.info(QStringLiteral("=== Iniciando Checkup ==="));
    QList<CheckResult> results;
    for (const CheckupEntry& entry : modules) {
        if (!entry.enabled) {
            continue;
        }
        logger_.info(QStringLiteral("Verificando: %1").arg(entry.name));
        try {
            const CheckResult result = create_module(entry)->check();
            results.append(result);
            logger_.info(QStringLiteral("  Status: %1").arg(result.status.value_or(kUnknown)));
            logger_.info(QStringLiteral("  ") + result.message.value_or(QString()));
        } catch (...) {
            const QString error = current_exception_text();
            logger_.error(QStringLiteral("Erro ao verificar %1: %2").arg(entry.name, error));
            // The exception becomes a result like any other. Its "error" status makes it count as
            // an issue and get a repair attempt, and the entry's own id is used because check()
            // returned none.
            CheckResult failed;
            failed.module = entry.id;
            failed.status = kError;
            failed.message = error;
            results.append(failed);
        }
    }
    logger_.info(QStringLiteral("=== Checkup Concluído ==="));
    return results;
}

// The first match wins if an id occurs twice. The pointer leads into `modules`, so it must not be
// kept across a change to that list.
const CheckupEntry* CheckupService::entry(const QString& id) const {
    for (const CheckupEntry& candidate : modules) {
        if (candidate.id == id) {
            return &candidate;
        }
    }
    return nullptr;
}

RepairMap CheckupService::fix_issues(const QList<CheckResult>& results) {
    logger_.info(QStringLiteral("=== Corrigindo Problemas ==="));
    RepairMap fixes;
    for (const CheckResult& result : results) {
        const QString module = result.module.value_or(kUnknown);
        const QString status = result.status.value_or(kUnknown);
        // A missing status has become "unknown" by now and is skipped, although run_full_checkup()
        // counts it as an issue.
        if (status != kNeedsUpdate && status != kError) {
            continue;
        }
        logger_.info(QStringLiteral("Corrigindo: %1").arg(module));
        try {
            // The local variable hides the method of the same name, hence `this->`. The id comes
            // from the result, so a module whose check() reports an id other than the registered
            // one is not found and is noted as a failed repair.
            const CheckupEntry* entry = this->entry(module);
            if (!entry) {
                logger_.error(QStringLiteral("  ✗ Módulo '%1' não encontrado").arg(module));
                fixes.set(module, false);
                continue;
            }
            // A fresh object does the repair, so nothing the checking object held in its members
            // is available to execute().
            const bool fixed = create_module(*entry)->execute();
            fixes.set(module, fixed);
            if (fixed) {
                logger_.info(QStringLiteral("  ✓ %1 corrigido com sucesso").arg(entry->name));
            } else {
                logger_.error(QStringLiteral("  ✗ Falha ao corrigir %1").arg(entry->name));
            }
        } catch (...) {
            logger_.error(
                QStringLiteral("Erro ao corrigir %1: %2").arg(module, current_exception_text()));
            fixes.set(module, false);
        }
    }
    logger_.info(QStringLiteral("=== Correções Concluídas ==="));
    return fixes;
}

CheckupReport CheckupService::run_full_checkup(bool auto_fix) {
    CheckupReport report;
    report.checks = run_checks();
    for (const CheckResult& result : report.checks) {
        // A result without a status also differs from "ok". For the statuses ok, needs_update and
        // none, the count is 2 while only one repair is tried. The checks are not run again after
        // the repairs, so the count stays that of the first look.
        if (result.status != kOk) {
            ++report.issues_found;
        }
    }
    if (auto_fix && report.issues_found > 0) {
        logger_.info(QStringLiteral("\n%1 problema(s) encontrado(s). Aplicando correções...")
                         .arg(report.issues_found));
        report.fixes_applied = fix_issues(report.checks);
    }
    return report;
}

QString checkup_summary(const CheckupReport& report) {
    const QString rule(50, QLatin1Char('='));
    QString text = QStringLiteral("\n") + rule + QStringLiteral("\nRESUMO DO CHECKUP\n") + rule +
                   QStringLiteral("\nProblemas encontrados: %1\nCorreções aplicadas: %2\n")
                       .arg(report.issues_found)
                       .arg(report.fixes_applied.size());
    // Without a tried repair the block ends after the two totals.
    if (!report.fixes_applied.empty()) {
        text += QStringLiteral("\nStatus das correções:\n");
        for (const auto& [module, fixed] : report.fixes_applied) {
            text += QStringLiteral("  ") + (fixed ? QStringLiteral("✓") : QStringLiteral("✗")) +
                    QStringLiteral(" ") + module + QStringLiteral("\n");
        }
    }
    return text;
}
