/*
 * Runs the checkup in two phases on the worker thread: it checks the registered modules in order,
 * then tries to repair those whose status calls for it. All results are gathered before the first
 * repair starts. A module's exception becomes an error result or a failed repair, so one module
 * can't end the run. Interruption is cooperative: an exception thrown between module calls unwinds
 * to run(), which logs it and emits no outcome. Progress stays below 50 while checking and starts
 * from 50 while repairing.
 */
#include "modules/checkup/startup/startup_checkup_thread.h"

#include "common/services/logger.h"

#include <exception>
#include <stdexcept>

namespace {

// Thrown inside the run when the program asked it to stop; never leaves run().
struct Interrupted {};

// The results that are not "ok", in their order.
QList<CheckResult> problems_among(const QList<CheckResult>& results) {
    QList<CheckResult> problems;
    for (const CheckResult& result : results) {
        // A result without a status counts as a problem too, since an empty optional differs from
        // "ok".
        if (result.status != QStringLiteral("ok")) {
            problems.append(result);
        }
    }
    return problems;
}

}  // namespace

StartupCheckupThread::StartupCheckupThread(QObject* parent)
    : StartupCheckupThread(std::make_unique<CheckupService>(), parent) {}

StartupCheckupThread::StartupCheckupThread(std::unique_ptr<CheckupService> service, QObject* parent)
    : QThread(parent),
      service_(std::move(service)),
      logger_(get_logger(QStringLiteral("StartupCheckup"))) {}

StartupCheckupThread::~StartupCheckupThread() {
    // Destroying a running QThread aborts the process; a module call in progress is allowed to
    // finish (it may be writing the wallpaper), but nothing starts after it.
    if (isRunning()) {
        requestInterruption();
        wait();
    }
}

bool StartupCheckupThread::stop(unsigned long timeout_ms) {
    // The request is only a flag that the run polls, so a module call in progress isn't cut short.
    // On a timeout the thread keeps running, and the destructor then waits for it without limit.
    requestInterruption();
    return wait(timeout_ms);
}

void StartupCheckupThread::run() {
    try {
        _run_checkup();
    } catch (const Interrupted&) {
        logger_.info(QStringLiteral("Checkup interrompido: a janela foi fechada"));
    } catch (...) {
        const QString error = current_exception_text();
        logger_.error(QStringLiteral("Erro crítico durante checkup: %1").arg(error));
        emit finished_error(QStringLiteral("Erro: %1").arg(error));
    }
}

void StartupCheckupThread::_stop_if_asked() const {
    // Call this outside the try blocks of _check and _repair, whose catch-all would take the
    // exception for a module failure.
    if (isInterruptionRequested()) {
        throw Interrupted{};
    }
}

void StartupCheckupThread::_run_checkup() {
    logger_.info(QStringLiteral("=== Checkup Automático (Inicialização) ==="));
    emit checking_module(QStringLiteral("Carregando módulos..."), 10);
    if (service_->modules.isEmpty()) {
        emit finished_error(QStringLiteral("Nenhum módulo disponível"));
        return;
    }
    const QList<CheckResult> problems = problems_among(_check_all());
    // A request made during the last check would otherwise go unnoticed, and an outcome or a
    // repair phase would still follow.
    _stop_if_asked();
    if (problems.isEmpty()) {
        logger_.info(QStringLiteral("Sistema OK - Nenhum problema encontrado"));
        emit finished_success(QStringLiteral("Sistema verificado com sucesso!"));
        return;
    }
    logger_.info(
        QStringLiteral("Encontrados %1 problema(s). Aplicando correções...").arg(problems.size()));
    const int repaired = _repair_all(problems);
    _stop_if_asked();
    _report_repairs(repaired, problems.size());
    logger_.info(QStringLiteral("=== Checkup Finalizado ==="));
}

QList<CheckResult> StartupCheckupThread::_check_all() {
    const QList<CheckupEntry>& modules = service_->modules;
    const int module_count = modules.size();
    QList<CheckResult> results;
    for (int i = 0; i < module_count; ++i) {
        _stop_if_asked();
        const CheckupEntry& entry = modules.at(i);
        // The checks share the 40 points after 10 by integer division: three modules report 10, 23
        // and 36.
        emit checking_module(entry.name, 10 + i * 40 / module_count);
        logger_.info(QStringLiteral("Verificando: %1").arg(entry.name));
        results.append(_check(entry));
    }
    return results;
}

CheckResult StartupCheckupThread::_check(const CheckupEntry& entry) const {
    QString failure;
    try {
        CheckResult result = create_module(entry)->check();
        logger_.info(
            QStringLiteral("  Status: %1").arg(result.status.value_or(QStringLiteral("unknown"))));
        return result;
    } catch (...) {
        failure = current_exception_text();
    }
    logger_.error(QStringLiteral("Erro ao verificar %1: %2").arg(entry.name, failure));
    CheckResult result;
    // The id lets _repair_all find the entry again, so a module whose check threw still gets a
    // repair attempt.
    result.module = entry.id;
    result.status = QStringLiteral("error");
    result.message = failure;
    return result;
}

int StartupCheckupThread::_repair_all(const QList<CheckResult>& problems) {
    const int problem_count = problems.size();
    int repaired = 0;
    for (int k = 0; k < problem_count; ++k) {
        const CheckResult& problem = problems.at(k);
        // Other statuses, a missing one included, are skipped but stay in the problem total, so
        // they lead to a partial outcome.
        if (problem.status != QStringLiteral("needs_update") &&
            problem.status != QStringLiteral("error")) {
            continue;
        }
        const CheckupEntry* entry =
            service_->entry(problem.module.value_or(QStringLiteral("unknown")));
        if (!entry) {
            continue;
        }
        _stop_if_asked();
        // k counts skipped problems too: of three problems with the second skipped, the steps
        // shown are 50 and 83.
        emit fixing_module(entry->name, 50 + k * 50 / problem_count);
        if (_repair(*entry)) {
            ++repaired;
        }
    }
    return repaired;
}

bool StartupCheckupThread::_repair(const CheckupEntry& entry) const {
    logger_.info(QStringLiteral("Corrigindo: %1").arg(entry.name));
    try {
        // A new instance does the repair; nothing that the checking instance held is passed on to
        // it.
        if (create_module(entry)->execute()) {
            logger_.info(QStringLiteral("  ✓ %1 corrigido com sucesso").arg(entry.name));
            return true;
        }
        logger_.error(QStringLiteral("  ✗ Falha ao corrigir %1").arg(entry.name));
    } catch (...) {
        logger_.error(QStringLiteral("  ✗ Erro ao corrigir %1: %2")
                          .arg(entry.name, current_exception_text()));
    }
    return false;
}

void StartupCheckupThread::_report_repairs(int repaired, int problem_count) {
    // Two repaired out of three gives finished_partial(2, 3); even zero repaired is reported as
    // partial, not as an error.
    if (repaired == problem_count) {
        logger_.info(QStringLiteral("✓ Todos os %1 problema(s) foram corrigidos").arg(repaired));
        emit finished_success(
            QStringLiteral("%1 problema(s) corrigido(s) com sucesso!").arg(repaired));
    } else {
        logger_.info(
            QStringLiteral("⚠ %1 de %2 problema(s) corrigidos").arg(repaired).arg(problem_count));
        emit finished_partial(repaired, problem_count);
    }
}
